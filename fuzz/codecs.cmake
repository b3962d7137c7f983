# The codec layer's own readers of untrusted bytes. The fuzz build does not enter viewer/, so it
# makes its own copy of the codec library here.
if(LUMO_FUZZ)
  include(${PROJECT_SOURCE_DIR}/viewer/imaging/codecs/codec_libs.cmake)
  file(GLOB fuzz_codec_sources ${PROJECT_SOURCE_DIR}/viewer/imaging/codecs/*.cpp)
  lumo_codec_library(lumo_codecs_fuzz ${fuzz_codec_sources} ${PROJECT_SOURCE_DIR}/viewer/imaging/bitmap.cpp)
endif()

lumo_add_fuzzer(bmp_fuzzer SOURCES fuzz/bmp_fuzzer.cpp LIBS lumo_codecs_fuzz CORPUS fuzz/corpus/bmp)
lumo_add_fuzzer(ico_fuzzer SOURCES fuzz/ico_fuzzer.cpp LIBS lumo_codecs_fuzz CORPUS fuzz/corpus/ico)
lumo_add_fuzzer(exif_fuzzer SOURCES fuzz/exif_fuzzer.cpp LIBS lumo_codecs_fuzz CORPUS fuzz/corpus/exif)
lumo_add_fuzzer(gif_frames_fuzzer SOURCES fuzz/gif_frames_fuzzer.cpp LIBS lumo_codecs_fuzz CORPUS fuzz/corpus/gif_frames)
lumo_add_fuzzer(apng_fuzzer SOURCES fuzz/apng_fuzzer.cpp LIBS lumo_codecs_fuzz CORPUS fuzz/corpus/apng)
lumo_add_fuzzer(tiff_depth_fuzzer SOURCES fuzz/tiff_depth_fuzzer.cpp LIBS lumo_codecs_fuzz CORPUS fuzz/corpus/tiff_depth)
