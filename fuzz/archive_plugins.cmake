# Parsers of the archive plug-ins; each target compiles the plug-in sources it exercises.
set(archive_framework_sources
    plugins/archive_framework/export_bodies.cpp plugins/archive_framework/file_io.cpp
    plugins/archive_framework/listing_cache.cpp plugins/archive_framework/listing_helpers.cpp
    plugins/archive_framework/member_delivery.cpp)
lumo_add_fuzzer(archive_collection_fuzzer
  SOURCES fuzz/archive_collection_fuzzer.cpp plugins/fontsplit/collection.cpp ${archive_framework_sources}
  LIBS lumo_platform CORPUS fuzz/corpus/archive_collection)
lumo_add_fuzzer(archive_woff_fuzzer
  SOURCES fuzz/archive_woff_fuzzer.cpp plugins/fontunbox1/woff.cpp ${archive_framework_sources}
  LIBS lumo_platform z CORPUS fuzz/corpus/archive_woff)
lumo_add_fuzzer(archive_woff2_fuzzer
  SOURCES fuzz/archive_woff2_fuzzer.cpp plugins/fontunbox2/woff2_driver.cpp ${archive_framework_sources}
  LIBS lumo_platform woff2dec brotlidec CORPUS fuzz/corpus/archive_woff2)
lumo_add_fuzzer(archive_head_fuzzer
  SOURCES fuzz/archive_head_fuzzer.cpp plugins/fontsplit/collection.cpp plugins/fontsplit/hook.cpp
          plugins/fontunbox1/woff.cpp plugins/fontunbox1/hook.cpp plugins/fontunbox2/woff2_driver.cpp
          plugins/fontunbox2/hook.cpp ${archive_framework_sources}
  LIBS lumo_platform z woff2dec brotlidec CORPUS fuzz/corpus/archive_head)
