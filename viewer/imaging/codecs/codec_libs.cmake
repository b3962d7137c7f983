# lumo_codec_library(<name> <sources>...): a static library of the codec sources with the image
# libraries they decode through. Used by the viewer build and by the fuzz build alike.
# The AVIF, HEIF and JPEG XL libraries are linked only by the module of the heavy decoders
# (LUMO_HEAVY_IMAGE_LIBS), which the codec layer loads when the first such file comes; tests that
# write their fixtures through those libraries link them too.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUMO_IMAGE_LIBS REQUIRED IMPORTED_TARGET
  libjpeg libpng16 libgif libtiff-4 libjxr libwebp libwebpdemux libwebpmux zlib)
pkg_check_modules(LUMO_HEAVY_IMAGE_LIBS REQUIRED IMPORTED_TARGET GLOBAL libavif libheif libjxl libjxl_threads)

function(lumo_codec_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC PkgConfig::LUMO_IMAGE_LIBS)
endfunction()
