# The packages: a .deb and a tarball of the installed tree (cpack -G DEB,
# cpack -G TGZ, under /usr both), and a source tarball (cpack --config
# CPackSourceConfig.cmake) of the repository's files alone.
#
# A package's tools link the system's shared libraries, as Debian's do:
# configure its build with -DSTATIC_TOOLS=OFF; cpack -G DEB refuses a
# build of static tools, and refuses to go on without dpkg-shlibdeps, which
# works out the package's Depends.

set(STACKTOOLS_MAINTAINER "stacktools authors <stacktools@example.org>"
  CACHE STRING "The packages' maintainer, as 'Name <address>'")
set(STACKTOOLS_HOMEPAGE "https://example.org/stacktools"
  CACHE STRING "The packages' homepage")

# The copyright file, in Debian's machine-readable form, carries the licence;
# the changelog is Debian's, compressed as Debian's are.
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" licence "${licence}")
file(WRITE ${PROJECT_BINARY_DIR}/packaging/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PROJECT_NAME}\n"
  "Source: ${STACKTOOLS_HOMEPAGE}\n"
  "\n"
  "Files: *\n"
  "Copyright: 2026 the stacktools authors\n"
  "License: Expat\n"
  " ${licence}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/packaging/changelog.in)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
  ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${doc_dir})
install_compressed(${PROJECT_BINARY_DIR}/packaging/changelog ${doc_dir})

# The README and the examples it runs, where Debian keeps them.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/examples/cases.txt ${PROJECT_SOURCE_DIR}/examples/deck.txt
  ${PROJECT_SOURCE_DIR}/examples/deck4.txt DESTINATION ${doc_dir}/examples)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/demo DESTINATION ${doc_dir}/examples)
# What the README links to, where its links find it: the pictures it
# shows, the know-how and the manual pages' sources.
file(GLOB linked_docs ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.1
  ${PROJECT_SOURCE_DIR}/docs/*.7)
install(FILES ${PROJECT_SOURCE_DIR}/docs/deck.png ${PROJECT_SOURCE_DIR}/docs/deck60.png
  ${PROJECT_SOURCE_DIR}/docs/web-program.png ${PROJECT_SOURCE_DIR}/docs/web-deck.png
  ${linked_docs} DESTINATION ${doc_dir}/docs)

# Completion of the options, where bash-completion looks for a command's:
# a file named after it, the same for every tool of the build's list.
string(REPLACE ";" " " TOOLS "${stacktools_tools}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/completion.bash.in
  ${PROJECT_BINARY_DIR}/packaging/completion.bash @ONLY)
foreach(tool IN LISTS stacktools_tools)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/completion.bash
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME ${tool})
endforeach()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the stacktools authors")
set(CPACK_PACKAGE_CONTACT "${STACKTOOLS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small exact tools for a stack machine and a card deal")
set(CPACK_PACKAGE_HOMEPAGE_URL "${STACKTOOLS_HOMEPAGE}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${STACKTOOLS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${STACKTOOLS_HOMEPAGE}")
# What the binaries really link, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION
  "program writes, for each case of up to five integer points, a program for
a small integer stack machine that maps each input to its output (the
Lagrange form, with integer operations); stackrun runs, traces and checks
such programs with exact integers.

pileshuffle deals a numbered deck into piles and gathers it, round by round;
deckpicture draws its rounds as a PNG image, and deckperiod tells exactly
when the deck comes back, how its cards travel and what it is after any
number of rounds.")

set(CPACK_GENERATOR DEB TGZ)
# For per_generator.cmake, which refuses a .deb of statically linked tools.
set(CPACK_STACKTOOLS_STATIC "${link_statically}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/per_generator.cmake)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
# The repository's files only: no build trees, benchmark output or fuzz
# artefacts, anchored at the source folder, wherever that lies.
string(REPLACE "." "\\\\." source_dir_pattern "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES
  "^${source_dir_pattern}/\\\\.git/"
  "^${source_dir_pattern}/build[^/]*/"
  "^${source_dir_pattern}/bench/out/"
  "^${source_dir_pattern}/Testing/"
  "/(crash|leak|timeout|oom|slow-unit)-[^/]*$"
  "~$"
  "\\\\.swp$")

include(CPack)
