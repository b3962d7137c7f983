# fontsheet: the font probe and naming-table reader, and whole pictures from memory input.
set(fontsheet_fuzz_libs lumo_platform)
if(LUMO_FUZZ)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(FONTSHEET_FUZZ_TEXT REQUIRED IMPORTED_TARGET freetype2 harfbuzz fontconfig)
  list(APPEND fontsheet_fuzz_libs PkgConfig::FONTSHEET_FUZZ_TEXT)
endif()
lumo_add_fuzzer(fontsheet_names_fuzzer
  SOURCES plugins/fontsheet/font_file.cpp plugins/fontsheet/fuzz/names_fuzzer.cpp
  LIBS ${fontsheet_fuzz_libs}
  CORPUS fuzz/corpus/fontsheet_names)
lumo_add_fuzzer(fontsheet_picture_fuzzer
  SOURCES plugins/fontsheet/settings.cpp plugins/fontsheet/font_file.cpp plugins/fontsheet/canvas.cpp
          plugins/fontsheet/line_breaking.cpp plugins/fontsheet/font.cpp plugins/fontsheet/font_engine.cpp
          plugins/fontsheet/font_catalogue.cpp
          plugins/fontsheet/sheet.cpp plugins/fontsheet/exports.cpp plugins/fontsheet/fuzz/picture_fuzzer.cpp
  LIBS ${fontsheet_fuzz_libs}
  CORPUS fuzz/corpus/fontsheet_picture)
