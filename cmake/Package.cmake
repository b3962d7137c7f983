# `cpack -G DEB` in the build folder: a package "lumo" of everything `cmake --install` puts in
# place, under /usr. Library dependencies come from dpkg-shlibdeps; what the program loads at run
# time (the Qt platform plug-ins, the MIME database) is named here.
set(CPACK_PACKAGE_NAME lumo)
set(CPACK_PACKAGE_VENDOR "Lumo")
set(CPACK_PACKAGE_CONTACT "Lumo developers <lumo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fast picture viewer with plug-ins, fonts included")
set(CPACK_PACKAGE_DESCRIPTION
    "Lumo64 shows one picture at a time from a folder or from inside archives, plays animations,\n\
zooms, fits, rotates and runs slide shows. Formats it does not decode itself come from plug-ins;\n\
the ones shipped make TrueType collections, WOFF and WOFF2 files and any TTF or OTF font viewable.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps follows the $ORIGIN RPATHs inside the package's staging folder, so it finds the
# private platform library there and names no package for it; no extra search folder is needed.
# Qt needs a platform plug-in to open a window at all (X11 from qt6-qpa-plugins; Wayland sessions
# use qt6-wayland when it is there); the type names for sorting come from the MIME database.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
