# lumo_codec_library(<name> <sources>...): a static library of the codec sources with the image
# libraries they decode through. Used by the viewer build and by the fuzz build alike.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUMO_IMAGE_LIBS REQUIRED IMPORTED_TARGET
  libjpeg libpng16 libgif libtiff-4 libjxr libwebp libwebpdemux libwebpmux zlib
  libavif libheif libjxl libjxl_threads)

function(lumo_codec_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC PkgConfig::LUMO_IMAGE_LIBS)
endfunction()
