# Installs the manual page Lumo64(1), run by `cmake --install` (and so by cpack) with
#   LUMO_SOURCE  this folder          LUMO_OUTPUT   a folder of the build to write into
#   LUMO_VERSION the version          LUMO_MAN_DIR, LUMO_PRIVATE_DIR, LUMO_DATA_DIR  below the prefix
# It is made at install time so that the folders it names are those of the prefix installed into,
# and its values and keys are read from the shipped Lumo64.ini, so the page shows what a user gets.

# The page is made inside a block, apart from the variables of the install script that runs this;
# file(INSTALL) must not be in it, as it records what it installs in that script's variables.
block()
# What each [KeySetting] key does, in the order the menus and the accelerator table use.
set(commands
  "Open|show the Open dialog"
  "Next|the next file of the folder"
  "Prev|the previous file"
  "NextInArchive|the next member of an archive, frame of an animation, image of an icon or page of a TIFF"
  "PrevInArchive|the previous member, frame, image or page"
  "SwitchAnime|play or stop an animation"
  "Reload|read the file again"
  "SlideShow|start or stop the slide show"
  "Exit|close the window"
  "DeleteFile|move the file to the trash"
  "CopyFile|copy the file to another folder"
  "MoveFile|move the file to another folder"
  "SwitchWindowMode|switch between the window and full screen"
  "SwitchOnTop|keep the window above the others"
  "ScrollUp|scroll up"
  "ScrollDown|scroll down"
  "PageUp|scroll up by a page"
  "PageDown|scroll down by a page"
  "ScrollTop|scroll to the top"
  "ScrollBottom|scroll to the bottom"
  "ScrollLeft|scroll left"
  "ScrollRight|scroll right"
  "PageLeft|scroll left by a page"
  "PageRight|scroll right by a page"
  "ScrollLeftmost|scroll to the left edge"
  "ScrollRightmost|scroll to the right edge"
  "SwitchFitOut|switch shrinking pictures larger than the window"
  "SwitchFitIn|switch enlarging pictures smaller than the window"
  "SwitchFitWidth|switch fitting the picture to the window's width"
  "ZoomIn|zoom in by ZoomStep"
  "ZoomOut|zoom out by ZoomStep"
  "ZoomReset|show the picture at 100%"
  "RotateRight|turn the picture clockwise"
  "RotateLeft|turn the picture anticlockwise"
  "CopyImage|copy the picture to the clipboard"
  "Print|print the picture"
  "SaveImage|save the picture as BMP"
  "Linear|switch smooth scaling"
  "Exif|switch turning pictures by their Exif orientation"
  "MaxTimes|switch enlarging small pictures by the largest whole factor that fits")

# Text as roff prints it: no escape, dash or quote of its own.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE "\"" "\\(dq" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The values of the shipped file and the bindings of [KeySetting], key by key, as the program reads them: names and values trimmed,
# keys compared without case.
file(STRINGS "${LUMO_SOURCE}/Lumo64.ini" lines)
set(section "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*\\[([^]]*)\\]")
    string(TOLOWER "${CMAKE_MATCH_1}" section)
  elseif(line MATCHES "^([^=]+)=(.*)$")
    string(STRIP "${CMAKE_MATCH_1}" key)
    string(STRIP "${CMAKE_MATCH_2}" value)
    if(section STREQUAL "keysetting")
      string(TOLOWER "${key}" key)
      set("bound_${key}" "${value}")
    elseif(section STREQUAL "systemsetting" OR section STREQUAL "viewsetting")
      list(APPEND "shipped_${section}" "${key}=${value}")
    endif()
  endif()
endforeach()

# The other sections' values, one a line.
foreach(section systemsetting viewsetting)
  set(text "")
  foreach(setting IN LISTS "shipped_${section}")
    roff_text(setting "${setting}")
    string(APPEND text "${setting}\n")
  endforeach()
  set("LUMO_SHIPPED_${section}" "${text}")
endforeach()
set(LUMO_SHIPPED_SYSTEM "${LUMO_SHIPPED_systemsetting}")
set(LUMO_SHIPPED_VIEW "${LUMO_SHIPPED_viewsetting}")

set(LUMO_DEFAULT_KEYS "")
set(unbound "")
foreach(entry IN LISTS commands)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 command)
  list(GET entry 1 meaning)
  string(TOLOWER "${command}" key)
  set(keys "${bound_${key}}")
  if(NOT DEFINED "bound_${key}" AND command STREQUAL "SwitchFitWidth")
    set(keys "SLASH") # the one binding a missing key still has
  endif()
  if(keys STREQUAL "")
    list(APPEND unbound "${command}")
    continue()
  endif()
  string(REPLACE "," ", " keys "${keys}")
  roff_text(keys "${keys}")
  roff_text(meaning "${meaning}")
  string(APPEND LUMO_DEFAULT_KEYS ".TP\n.B \"${keys}\"\n\\fB${command}\\fP: ${meaning}.\n")
endforeach()
if(unbound)
  list(JOIN unbound ", " unbound)
  string(APPEND LUMO_DEFAULT_KEYS ".PP\nThe commands ${unbound} have no key.\n")
endif()
string(STRIP "${LUMO_DEFAULT_KEYS}" LUMO_DEFAULT_KEYS)

set(LUMO_PRIVATE_DIR "${CMAKE_INSTALL_PREFIX}/${LUMO_PRIVATE_DIR}")
set(LUMO_DATA_DIR "${CMAKE_INSTALL_PREFIX}/${LUMO_DATA_DIR}")
foreach(var LUMO_VERSION LUMO_PRIVATE_DIR LUMO_DATA_DIR)
  roff_text(${var} "${${var}}")
endforeach()
configure_file("${LUMO_SOURCE}/Lumo64.1.in" "${LUMO_OUTPUT}/Lumo64.1" @ONLY)

# Compressed at the highest level and without a time stamp, as Debian ships manual pages.
find_program(LUMO_GZIP gzip REQUIRED)
execute_process(COMMAND "${LUMO_GZIP}" -9 -n -f -k "${LUMO_OUTPUT}/Lumo64.1" COMMAND_ERROR_IS_FATAL ANY)
endblock()

file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${LUMO_MAN_DIR}/man1" TYPE FILE
     FILES "${LUMO_OUTPUT}/Lumo64.1.gz")
