# The program: the Qt window around the shell's logic. Kept apart from qt/CMakeLists.txt, which
# holds the key mapping and type-name helpers.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets DBus Network PrintSupport Test)

add_library(lumo_qt_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view_port.cpp)
target_link_libraries(lumo_qt_window PUBLIC lumo_shell_window lumo_shell lumo_qt_keys lumo_qt_types lumo_view
                      lumo_picture lumo_fileops Qt6::Widgets Qt6::DBus Qt6::Network Qt6::PrintSupport)

add_executable(Lumo64 ${CMAKE_CURRENT_LIST_DIR}/lumo_main.cpp)
target_link_libraries(Lumo64 PRIVATE lumo_qt_window)
# A user's saved settings survive a rebuild: the default INI is copied only when there is none.
add_custom_command(TARGET Lumo64 POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR}/viewer/resources/Lumo64.ini
          -DDST=$<TARGET_FILE_DIR:Lumo64>/Lumo64.ini -P ${CMAKE_CURRENT_LIST_DIR}/copy_if_missing.cmake
  VERBATIM)

lumo_add_test(qt_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/qt_test_main.cpp
  LIBS lumo_qt_window Qt6::Test)

# The real program under a virtual X server.
find_program(LUMO_XVFB_RUN xvfb-run)
find_program(LUMO_XDOTOOL xdotool)
if(LUMO_BUILD_TESTS AND LUMO_XVFB_RUN AND LUMO_XDOTOOL)
  add_test(NAME lumo64_xvfb
           COMMAND ${LUMO_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                   ${CMAKE_CURRENT_LIST_DIR}/tests/xvfb_test.sh $<TARGET_FILE_DIR:Lumo64>)
  set_tests_properties(lumo64_xvfb PROPERTIES TIMEOUT 180
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  add_test(NAME lumo64_command_line_xvfb
           COMMAND ${LUMO_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                   ${CMAKE_CURRENT_LIST_DIR}/tests/command_line_xvfb.sh $<TARGET_FILE_DIR:Lumo64>)
  set_tests_properties(lumo64_command_line_xvfb PROPERTIES TIMEOUT 300
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/fileops.cmake)
