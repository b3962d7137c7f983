# Listing and sorting a large folder against `ls`, side by side.
add_executable(file_list_bench ${CMAKE_CURRENT_SOURCE_DIR}/file_list_bench.cpp)
target_link_libraries(file_list_bench PRIVATE lumo_app lumo_qt_types)
