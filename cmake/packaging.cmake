# Manual pages and packaging. The five programs install themselves into
# WENDMARK_INSTALL_BINDIR; this adds their manual pages and the package
# settings, so that
#   cmake --install build --prefix DIR
# gives DIR/bin/<program> and DIR/share/man/man1/<program>.1, and
#   cd build && cpack -G DEB
# gives build/package/<package>.deb, which installs the same files below /usr, the pages gzipped,
# with what else Debian asks for (cmake/deb-files.cmake). On Windows a sysop
# has no man: each page is rendered to text (text_pages, with groff), and
#   cd build-windows && cpack -G ZIP
# gives a zip of the five .exe files, README.txt, LICENSE.txt and
# <program>.txt, in one folder, to unpack where the BBS's tools are kept.

include(${PROJECT_SOURCE_DIR}/cmake/text-pages.cmake)
wendmark_man_pages(wendmark_man_pages)

# A Windows build made here has wine-run, which runs its programs under
# wine (cmake/wine-run.in): the suite's, and the sysop's by hand.
if(CMAKE_CROSSCOMPILING AND WIN32 AND CMAKE_HOST_UNIX)
  set(WENDMARK_WINE_HOME ${CMAKE_BINARY_DIR}/wine)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endif()

if(WIN32)
  # The zip's text files: a page for each program, README.txt written for
  # a Windows user, and the licence.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt
                 ${CMAKE_BINARY_DIR}/README-windows.txt @ONLY)
  set(wendmark_text_sources ${wendmark_man_pages} ${CMAKE_BINARY_DIR}/README-windows.txt
                            ${PROJECT_SOURCE_DIR}/LICENSE)
  set(wendmark_text_names ${WENDMARK_PROGRAMS} README LICENSE)
  set(wendmark_texts)
  foreach(pair IN ZIP_LISTS wendmark_text_sources wendmark_text_names)
    set(text ${CMAKE_BINARY_DIR}/text/${pair_1}.txt)
    wendmark_text_page(${pair_0} ${text} windows)
    list(APPEND wendmark_texts ${text})
  endforeach()
  add_custom_target(text_pages DEPENDS ${wendmark_texts})
  install(FILES ${wendmark_texts} DESTINATION ${WENDMARK_INSTALL_BINDIR})
else()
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
# The .deb goes to build/package/, whether cpack is run by hand or by make
# deb, so that it has one place.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

# A packager who builds the package for others puts their own name here.
set(WENDMARK_DEB_MAINTAINER "Wendmark sysop utilities <sysop-utils@wendmark.invalid>"
    CACHE STRING "The Debian package's Maintainer: a name and an e-mail address in <>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${WENDMARK_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs carry the C++ runtime inside them (linked statically), so
# they need only the C library. dpkg-shlibdeps (dpkg-dev) states its exact
# version; without it, name the library by hand.
# A Linux cross build (cmake/linux-<arch>.cmake) packs for its
# architecture. dpkg-shlibdeps, told that architecture (cmake/deb-files.cmake),
# finds the C library in the target's libc6 package unpacked into the build
# (cmake/cross-libc.sh, as make deb does), and its symbols file there.
if(CMAKE_CROSSCOMPILING AND WENDMARK_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${WENDMARK_DEB_ARCH})
  set(CPACK_WENDMARK_DEB_HOST_ARCH ${WENDMARK_DEB_ARCH})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/libc6/lib/${WENDMARK_CROSS_MULTIARCH})
endif()
find_program(WENDMARK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(WENDMARK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()

# The gzipped pages, the copyright file and the changelog Debian asks for,
# and the last of the stripping.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb-files.cmake)
set(CPACK_WENDMARK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_WENDMARK_STRIP ${CMAKE_STRIP})

include(CPack)
