# Installs the desktop entry, run by `cmake --install` (and so by cpack) with
#   LUMO_SOURCE  this folder   LUMO_OUTPUT  a folder of the build to write into
#   LUMO_BIN_DIR, LUMO_APPLICATIONS_DIR  below the prefix
# The entry starts the program by its full path in the prefix installed into: a menu started at
# login finds it there even when that prefix's bin/ (~/.local/bin) is not on its PATH.
block()
file(READ "${LUMO_SOURCE}/lumo64.desktop" entry)
string(REGEX REPLACE "\nExec=Lumo64 " "\nExec=${CMAKE_INSTALL_PREFIX}/${LUMO_BIN_DIR}/Lumo64 " entry
       "${entry}")
file(WRITE "${LUMO_OUTPUT}/lumo64.desktop" "${entry}")
endblock()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${LUMO_APPLICATIONS_DIR}" TYPE FILE
     FILES "${LUMO_OUTPUT}/lumo64.desktop")
