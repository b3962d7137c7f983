# fontsheet: the default sheet against hb-view drawing the same seven sample lines.
add_executable(fontsheet_bench ${CMAKE_CURRENT_LIST_DIR}/fontsheet_bench.cpp)
target_link_libraries(fontsheet_bench PRIVATE benchmark::benchmark lumo_platform ${CMAKE_DL_LIBS})
target_compile_definitions(fontsheet_bench PRIVATE LUMO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(fontsheet_bench fontsheet)
