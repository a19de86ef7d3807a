# Manual pages and packaging. The five programs install themselves into bin;
# this adds their manual pages and the Debian package settings, so that
#   cmake --install build --prefix DIR
# gives DIR/bin/<program> and DIR/share/man/man1/<program>.1, and
#   cd build && cpack -G DEB
# gives a .deb that installs the same files below /usr.

foreach(program IN LISTS WENDMARK_PROGRAMS)
  list(APPEND wendmark_man_pages ${PROJECT_SOURCE_DIR}/man/${program}.1)
endforeach()
install(FILES ${wendmark_man_pages} DESTINATION share/man/man1)

set(CPACK_PACKAGE_NAME wendmark-sysop-utils)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Wendmark sysop utilities project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Sysop utilities for the data files of a Wendmark BBS")
set(CPACK_PACKAGE_DESCRIPTION "Five command-line programs for the sysop of a Wendmark BBS, run in
the BBS's data directory: postscan reports a caller's new mail, roster
lists and searches the user file, basefix rebuilds the message index,
menuconv converts menu files, and cfgsync writes the message areas into
the board table of CONFIG.BBS.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Wendmark sysop utilities project")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs carry the C++ runtime inside them (linked statically), so
# they need only the C library. dpkg-shlibdeps (dpkg-dev) states its exact
# version; without it, name the library by hand.
find_program(WENDMARK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(WENDMARK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()

include(CPack)
