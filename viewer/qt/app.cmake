# The program: the Qt window around the shell's logic. Kept apart from qt/CMakeLists.txt, which
# holds the key mapping and type-name helpers.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets DBus Network PrintSupport Test)

add_library(lumo_qt_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/close_on_signal.cpp)
target_link_libraries(lumo_qt_window PUBLIC lumo_shell_window lumo_shell lumo_qt_keys lumo_qt_types lumo_view
                      lumo_picture lumo_fileops Qt6::Widgets Qt6::DBus Qt6::Network Qt6::PrintSupport)

# Where the INI file and the plug-ins are: beside the program in a build or portable folder, in the
# user's folders and the install prefix otherwise. No Qt, so its test needs no display.
add_library(lumo_settings_location STATIC ${CMAKE_CURRENT_LIST_DIR}/settings_location.cpp)
target_link_libraries(lumo_settings_location PUBLIC lumo_platform)
target_compile_definitions(lumo_settings_location PRIVATE
  LUMO_DATA_FROM_PROGRAM="${LUMO_DATA_FROM_PROGRAM}"
  LUMO_PLUGINS_FROM_PROGRAM="${LUMO_PRIVATE_FROM_PROGRAM}")
target_link_libraries(lumo_qt_window PUBLIC lumo_settings_location)

add_executable(Lumo64 ${CMAKE_CURRENT_LIST_DIR}/lumo_main.cpp)
target_link_libraries(Lumo64 PRIVATE lumo_qt_window)
# Installed, the platform library and the plug-ins sit in the private folder of the prefix.
set_target_properties(Lumo64 PROPERTIES INSTALL_RPATH "$ORIGIN/${LUMO_PRIVATE_FROM_PROGRAM}")
install(TARGETS Lumo64 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/viewer/resources/Lumo64.ini DESTINATION ${LUMO_INSTALL_DATA_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/viewer/resources/lumo64.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/viewer/resources/lumo64.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# A user's saved settings survive a rebuild: the default INI is copied only when there is none.
add_custom_command(TARGET Lumo64 POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR}/viewer/resources/Lumo64.ini
          -DDST=$<TARGET_FILE_DIR:Lumo64>/Lumo64.ini -P ${CMAKE_CURRENT_LIST_DIR}/copy_if_missing.cmake
  VERBATIM)

lumo_add_test(settings_location_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/settings_location_test.cpp
  LIBS lumo_settings_location)

lumo_add_test(qt_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/main_window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/qt_test_main.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/close_on_signal_test.cpp
  LIBS lumo_qt_window Qt6::Test)

# The real program under a virtual X server.
find_program(LUMO_XVFB Xvfb)
find_program(LUMO_XDOTOOL xdotool)
if(LUMO_BUILD_TESTS AND LUMO_XVFB AND LUMO_XDOTOOL)
  add_test(NAME lumo64_xvfb
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb -s 1280x1024x24
                   ${CMAKE_CURRENT_LIST_DIR}/tests/xvfb_test.sh $<TARGET_FILE_DIR:Lumo64>)
  set_tests_properties(lumo64_xvfb PROPERTIES TIMEOUT 180
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  add_test(NAME lumo64_command_line_xvfb
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb -s 1280x1024x24
                   ${CMAKE_CURRENT_LIST_DIR}/tests/command_line_xvfb.sh $<TARGET_FILE_DIR:Lumo64>)
  set_tests_properties(lumo64_command_line_xvfb PROPERTIES TIMEOUT 300
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  find_program(LUMO_OPENBOX openbox)
  find_program(LUMO_XPROP xprop)
  if(LUMO_OPENBOX AND LUMO_XPROP)
    add_test(NAME lumo64_window_rect_openbox
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb -s 1280x1024x24
                     ${CMAKE_CURRENT_LIST_DIR}/tests/window_rect_openbox.sh $<TARGET_FILE_DIR:Lumo64>)
    set_tests_properties(lumo64_window_rect_openbox PROPERTIES TIMEOUT 180
                         ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()
endif()
# The real program on Wayland, under a headless compositor.
find_program(LUMO_WESTON weston)
find_program(LUMO_WESTON_SCREENSHOOTER weston-screenshooter)
if(LUMO_BUILD_TESTS AND LUMO_WESTON AND LUMO_WESTON_SCREENSHOOTER)
  add_test(NAME lumo64_wayland
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/tests/wayland_test.sh $<TARGET_FILE_DIR:Lumo64>)
  set_tests_properties(lumo64_wayland PROPERTIES TIMEOUT 180
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/fileops.cmake)
