# Read by cpack for each generator.  The binary packages hold the tree as
# installed under /usr; the source tarball holds the repository's files at
# its top, so no install prefix may reach it.
if(CPACK_GENERATOR STREQUAL "TGZ" AND NOT CPACK_INSTALLED_DIRECTORIES)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()

# A .deb must say what it depends on, and Debian links its tools to the
# system's libraries: refuse rather than make a package that breaks on a
# clean system or that lintian rejects.
if(CPACK_GENERATOR STREQUAL "DEB")
  if(CPACK_STACKTOOLS_STATIC)
    message(FATAL_ERROR "this build links the tools statically, and a .deb must link the "
      "system's libraries: configure the package's build with -DSTATIC_TOOLS=OFF, as in "
      "docs/packaging.md")
  endif()
  find_program(STACKTOOLS_SHLIBDEPS dpkg-shlibdeps)
  find_program(STACKTOOLS_FILE file)
  if(NOT STACKTOOLS_SHLIBDEPS OR NOT STACKTOOLS_FILE)
    message(FATAL_ERROR "dpkg-shlibdeps and file (Debian packages dpkg-dev and file) work out "
      "the package's Depends, and one is missing: install them with './build.sh deps package'")
  endif()
endif()
