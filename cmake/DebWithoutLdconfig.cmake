# Run by cpack after it made the package (CPACK_POST_BUILD_SCRIPTS). Its DEB generator adds a
# postinst and a postrm that run ldconfig for any library in /usr/lib or one folder below it, and
# offers no way to say that a folder is private. lib/lumo is: the loader never searches it (the
# program reaches it through its RPATH), so the package is made again without the two scripts,
# and without them it has no maintainer scripts at all.
find_program(LUMO_DPKG_DEB dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/without-ldconfig")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND "${LUMO_DPKG_DEB}" --raw-extract "${package}" "${tree}"
                  COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    set(path "${tree}/DEBIAN/${script}")
    if(EXISTS "${path}")
      file(READ "${path}" text)
      # Only the scripts cpack wrote for ldconfig go; anything else would be ours to keep.
      set(ldconfig_script "#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|ldconfig|fi")
      string(REGEX REPLACE "${ldconfig_script}|[ \t\n]" "" rest "${text}")
      if(NOT rest STREQUAL "")
        message(FATAL_ERROR "${script} does more than ldconfig:\n${text}")
      endif()
      file(REMOVE "${path}")
    endif()
  endforeach()
  execute_process(COMMAND "${LUMO_DPKG_DEB}" --root-owner-group -Zgzip --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
