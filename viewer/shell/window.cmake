# The main window's behaviour (messages, commands, modes, status texts) apart from any toolkit.
add_library(lumo_shell_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/viewer_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_modes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp)
target_link_libraries(lumo_shell_window PUBLIC lumo_view lumo_bitmap lumo_platform)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/command_line.cpp PROPERTIES
  COMPILE_DEFINITIONS "LUMO_VERSION=\"${PROJECT_VERSION}\"")

lumo_add_test(shell_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/viewer_window_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/status_texts_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/single_instance_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/command_line_test.cpp
  LIBS lumo_shell_window)
