# The codec layer's own readers of untrusted bytes.
lumo_add_fuzzer(bmp_fuzzer SOURCES fuzz/bmp_fuzzer.cpp LIBS lumo_codecs CORPUS fuzz/corpus/bmp)
lumo_add_fuzzer(ico_fuzzer SOURCES fuzz/ico_fuzzer.cpp LIBS lumo_codecs CORPUS fuzz/corpus/ico)
lumo_add_fuzzer(exif_fuzzer SOURCES fuzz/exif_fuzzer.cpp LIBS lumo_codecs CORPUS fuzz/corpus/exif)
lumo_add_fuzzer(gif_frames_fuzzer SOURCES fuzz/gif_frames_fuzzer.cpp LIBS lumo_codecs CORPUS fuzz/corpus/gif_frames)
lumo_add_fuzzer(apng_fuzzer SOURCES fuzz/apng_fuzzer.cpp LIBS lumo_codecs CORPUS fuzz/corpus/apng)
lumo_add_fuzzer(tiff_depth_fuzzer SOURCES fuzz/tiff_depth_fuzzer.cpp LIBS lumo_codecs CORPUS fuzz/corpus/tiff_depth)
