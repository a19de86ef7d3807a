# Manual pages and packaging. The five programs install themselves into
# WENDMARK_INSTALL_BINDIR; this adds their manual pages and the package
# settings, so that
#   cmake --install build --prefix DIR
# gives DIR/bin/<program> and DIR/share/man/man1/<program>.1, and
#   cd build && cpack -G DEB
# gives a .deb that installs the same files below /usr. On Windows a sysop
# has no man: each page is rendered to text (text_pages, with groff), and
#   cd build-windows && cpack -G ZIP
# gives a zip of the five .exe files, README.txt and <program>.txt, all at
# its top, to unpack where the BBS's tools are kept.

if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/text-pages.cmake)
  set(wendmark_text_dir ${CMAKE_BINARY_DIR}/text)
  set(wendmark_texts)
  foreach(program IN LISTS WENDMARK_PROGRAMS ITEMS README)
    set(text ${wendmark_text_dir}/${program}.txt)
    wendmark_text_page(${program} ${text})
    list(APPEND wendmark_texts ${text})
  endforeach()
  add_custom_target(text_pages DEPENDS ${wendmark_texts})
  install(FILES ${wendmark_texts} DESTINATION ${WENDMARK_INSTALL_BINDIR})
else()
  foreach(program IN LISTS WENDMARK_PROGRAMS)
    list(APPEND wendmark_man_pages ${PROJECT_SOURCE_DIR}/man/${program}.1)
  endforeach()
  install(FILES ${wendmark_man_pages} DESTINATION share/man/man1)
endif()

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
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_GENERATOR ZIP)
  include(CPack)
  return()
endif()

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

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
