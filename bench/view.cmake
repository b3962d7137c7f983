# Painting a large picture into a full-HD client, against the resizers a user would reach for.
add_executable(view_bench ${CMAKE_CURRENT_LIST_DIR}/view_bench.cpp)
target_link_libraries(view_bench PRIVATE lumo_render benchmark::benchmark)
