# Run by cpack -G DEB once the files are staged (CPACK_PRE_BUILD_SCRIPTS):
# what Debian's policy asks of a package beyond what cmake --install gives.
#   - the manual pages gzipped, with no name or time stamp (gzip -9n);
#   - the programs without the .comment and .note sections, which CPack's
#     strip leaves;
#   - /usr/share/doc/<package>/copyright, machine-readable, from LICENSE;
#   - /usr/share/doc/<package>/changelog.gz, from packaging/changelog,
#     whose latest entry must be this version. The package's version has
#     no Debian revision (it is built from this tree, not from another's),
#     which makes it a native package, and so the changelog has that name;
#   - lintian's overrides, from packaging/lintian-overrides, each with its
#     reason.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# dpkg-shlibdeps, run after this, takes the architecture from the
# environment: for a cross build it then looks in /usr/<triple> for the
# libraries and reads them with that architecture's objdump.
if(CPACK_WENDMARK_DEB_HOST_ARCH)
  set(ENV{DEB_HOST_ARCH} ${CPACK_WENDMARK_DEB_HOST_ARCH})
endif()

set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})
set(source ${CPACK_WENDMARK_SOURCE_DIR})

find_program(gzip gzip REQUIRED)
file(GLOB pages ${root}/share/man/man1/*.1)
foreach(page IN LISTS pages)
  execute_process(COMMAND ${gzip} -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB programs ${root}/bin/*)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_WENDMARK_STRIP} --remove-section=.comment --remove-section=.note
                          ${program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The copyright file: the holder's line and the licence's text, as LICENSE
# has them, in the fields of the format.
file(READ ${source}/LICENSE license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line followed by the licence's text")
endif()
set(holder ${CMAKE_MATCH_1})
string(STRIP "${CMAKE_MATCH_2}" text)
# Continuation lines begin with a blank; an empty line is a lone dot.
string(REPLACE "\n\n" "\n.\n" text "${text}")
string(REPLACE "\n" "\n " text "${text}")
file(MAKE_DIRECTORY ${doc})
file(WRITE ${doc}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}

Files: *
Copyright: ${holder}
License: Expat
 ${text}
")

file(STRINGS ${source}/packaging/changelog latest LIMIT_COUNT 1)
string(REPLACE "." "\\." version "${CPACK_PACKAGE_VERSION}")
if(NOT latest MATCHES "^${CPACK_PACKAGE_NAME} \\(${version}\\) ")
  message(FATAL_ERROR "packaging/changelog: the latest entry is not ${CPACK_PACKAGE_VERSION}:\n"
                      "  ${latest}\nadd an entry for it at the top")
endif()
file(COPY_FILE ${source}/packaging/changelog ${doc}/changelog)
execute_process(COMMAND ${gzip} -9nf ${doc}/changelog COMMAND_ERROR_IS_FATAL ANY)

set(overrides ${root}/share/lintian/overrides)
file(MAKE_DIRECTORY ${overrides})
file(COPY_FILE ${source}/packaging/lintian-overrides ${overrides}/${CPACK_PACKAGE_NAME})

# Modes as Debian has them, whatever the umask of the one who packs: the
# files written here 0644, every directory 0755.
file(CHMOD_RECURSE ${doc} ${root}/share/lintian
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(GLOB_RECURSE dirs LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(dir IN LISTS dirs)
  if(IS_DIRECTORY ${dir})
    file(CHMOD ${dir} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
