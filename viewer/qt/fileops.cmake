# The Qt side of file operations and key sending: the boxes and folder dialog of delete, move and
# copy, and the program's link to the X11 key sender.
add_library(lumo_qt_fileops STATIC ${CMAKE_CURRENT_LIST_DIR}/file_ops_dialogs.cpp)
target_link_libraries(lumo_qt_fileops PUBLIC lumo_fileops lumo_shell_window Qt6::Widgets)

target_link_libraries(Lumo64 PRIVATE lumo_qt_fileops lumo_x11_filer)

lumo_add_test(qt_fileops_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/file_ops_dialogs_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/qt_test_main.cpp
  LIBS lumo_qt_fileops)
