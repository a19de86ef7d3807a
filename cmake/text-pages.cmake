# The text files of the Windows and DOS packages, whose users have no man.
find_program(WENDMARK_GROFF groff)

# wendmark_man_pages(VAR): the five manual pages, as written. Each names
# the version on its .TH line, which must be project()'s: a new version
# that no page names stops the configure, where a page would otherwise go
# out with the old one.
function(wendmark_man_pages var)
  set(pages)
  foreach(program IN LISTS WENDMARK_PROGRAMS)
    set(page ${PROJECT_SOURCE_DIR}/man/${program}.1)
    file(STRINGS ${page} th REGEX "^[.]TH " LIMIT_COUNT 1)
    if(NOT th MATCHES "\"Wendmark ${PROJECT_VERSION}\"")
      message(FATAL_ERROR "${page}: its .TH line does not name version ${PROJECT_VERSION}:\n  ${th}")
    endif()
    list(APPEND pages ${page})
  endforeach()
  set(${var} ${pages} PARENT_SCOPE)
endfunction()

# wendmark_text_page(SOURCE OUT SYSTEM)
# The rule for OUT, the text of SOURCE for SYSTEM (windows or dos): a
# manual page (ending in .1) rendered by groff as that system's page, or a
# plain ASCII file as it is; with CR LF line ends, in plain ASCII for
# Windows and in code page 437 for DOS (cmake/text-page.cmake does the work).
function(wendmark_text_page source out system)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${out} -DGROFF=${WENDMARK_GROFF}
            -DSYSTEM=${system} -P ${PROJECT_SOURCE_DIR}/cmake/text-page.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/text-page.cmake
    VERBATIM)
endfunction()
