# The archive plug-ins against the tools a user would otherwise reach for; archive_compare.py
# builds the inputs, runs archive_bench and the peers in one go and prints the ratios.
add_executable(archive_bench ${CMAKE_CURRENT_LIST_DIR}/archive_bench.cpp)
target_link_libraries(archive_bench PRIVATE benchmark::benchmark lumo_platform ${CMAKE_DL_LIBS})
target_compile_definitions(archive_bench PRIVATE LUMO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(archive_bench fontsplit fontunbox1 fontunbox2)
