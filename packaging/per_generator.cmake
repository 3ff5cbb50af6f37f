# Read by cpack for each generator.  The binary packages hold the tree as
# installed under /usr; the source tarball holds the repository's files at
# its top, so no install prefix may reach it.
if(CPACK_GENERATOR STREQUAL "TGZ" AND NOT CPACK_INSTALLED_DIRECTORIES)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
