# Playing a large animated GIF at its own frame rate, against ImageMagick coalescing the same file.
# Run by hand on a Release build: build/bin/animation_bench
add_executable(animation_bench ${CMAKE_CURRENT_LIST_DIR}/animation_bench.cpp)
target_link_libraries(animation_bench PRIVATE lumo_picture)
