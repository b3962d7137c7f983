# Decoding a large JPEG, PNG and WebP the way the viewer loads a picture, against each format's
# own command-line decoder. Run by hand on a Release build: build/bin/codecs_bench
add_executable(codecs_bench ${CMAKE_CURRENT_SOURCE_DIR}/codecs_bench.cpp)
target_link_libraries(codecs_bench PRIVATE lumo_imaging)
