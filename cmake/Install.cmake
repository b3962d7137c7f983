# Where `cmake --install` and the package put things. The program goes to bin/; the platform
# library and the plug-ins share a private folder that the program reaches through its RPATH and
# loads the plug-ins from; the default INI is data the program copies for each user.
include(GNUInstallDirs)
set(LUMO_INSTALL_PRIVATE_DIR ${CMAKE_INSTALL_LIBDIR}/lumo)
set(LUMO_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/lumo)
# The program finds both folders from its own, so the prefix may move (a package, a test's temp
# prefix) without a rebuild.
file(RELATIVE_PATH LUMO_PRIVATE_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBDIR}/lumo)
file(RELATIVE_PATH LUMO_DATA_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/lumo)

# lumo_install_rpath(<target>): what is installed carries its installed RPATH in the build folder
# too. Otherwise CMake pads the build folder's RPATH with an empty entry, room to rewrite it at
# install, and the loader reads an empty entry as the working folder: the program, which works in
# the folder of the picture shown, would load libraries of that name from there.
function(lumo_install_rpath target)
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
endfunction()

# lumo_install_plugin(<name>): installs the plug-in <name>.sph into the private folder, where it
# finds the platform library through its own RPATH ($ORIGIN), as it does beside it in bin/.
function(lumo_install_plugin name)
  lumo_install_rpath(${name})
  install(TARGETS ${name} LIBRARY DESTINATION ${LUMO_INSTALL_PRIVATE_DIR})
endfunction()
