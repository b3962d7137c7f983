# `cpack -G DEB` in the build folder: a package "lumo" of everything `cmake --install` puts in
# place, under /usr. Library dependencies come from dpkg-shlibdeps; what the program loads at run
# time (the Qt platform plug-ins, the MIME database) is named here.
set(LUMO_PACKAGE_MAINTAINER "Lumo developers <developers@lumoviewer.org>"
    CACHE STRING "Maintainer of the Debian package: a name and an address, \"Name <address>\"")
set(CPACK_PACKAGE_NAME lumo)
set(CPACK_PACKAGE_VENDOR "Lumo")
set(CPACK_PACKAGE_CONTACT "${LUMO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fast picture viewer with plug-ins, fonts included")
# dpkg shows the description as it stands: lines stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Lumo64 shows one picture at a time from a folder or from inside archives,\n\
plays animations, zooms, fits, rotates and runs slide shows. It reads BMP,\n\
JPEG, PNG and APNG, GIF, WebP, TIFF, JPEG XR, ICO, AVIF, HEIF and JPEG XL.\n\
Formats it does not decode itself come from plug-ins; the ones shipped make\n\
TrueType collections, WOFF and WOFF2 files and any TTF or OTF font viewable.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The package's binaries are stripped; the build folder keeps them whole for a debugger.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps follows the $ORIGIN RPATHs inside the package's staging folder, so it finds the
# private platform library there and names no package for it; no extra search folder is needed.
# Qt needs a platform plug-in to open a window at all (X11 from qt6-qpa-plugins; Wayland sessions
# use qt6-wayland when it is there); the type names for sorting come from the MIME database. The
# specimen plug-in opens librsvg and cairo only when a font has SVG glyphs, so dpkg-shlibdeps
# cannot see them: without them such glyphs are drawn from their outlines.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, librsvg2-2, libcairo2")
# The licence and the history, where Debian keeps them for every package; the changelog is
# compressed the way dpkg's tools do it (highest level, no time stamp).
set(LUMO_INSTALL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${LUMO_INSTALL_DOC_DIR})
# It is compressed at install, so an install needs no build target beyond the program's.
find_program(LUMO_GZIP gzip REQUIRED)
install(CODE "execute_process(COMMAND \"${LUMO_GZIP}\" -9 -n -c \"${PROJECT_SOURCE_DIR}/packaging/debian/changelog\"
                              OUTPUT_FILE \"${CMAKE_BINARY_DIR}/changelog.gz\" COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${LUMO_INSTALL_DOC_DIR})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebWithoutLdconfig.cmake)
include(CPack)
