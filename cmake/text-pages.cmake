# The text files of the Windows and DOS packages, whose users have no man.
find_program(WENDMARK_GROFF groff)

# wendmark_man_pages(VAR): the five manual pages in the build tree, with the
# version their .TH line names filled in from project().
function(wendmark_man_pages var)
  set(pages)
  foreach(program IN LISTS WENDMARK_PROGRAMS)
    configure_file(${PROJECT_SOURCE_DIR}/man/${program}.1 ${CMAKE_BINARY_DIR}/man/${program}.1
                   @ONLY)
    list(APPEND pages ${CMAKE_BINARY_DIR}/man/${program}.1)
  endforeach()
  set(${var} ${pages} PARENT_SCOPE)
endfunction()

# wendmark_text_page(SOURCE OUT [CHARSET])
# The rule for OUT, the text of SOURCE: a manual page (ending in .1)
# rendered by groff, or a plain ASCII file as it is, with CR LF line ends
# and, with CHARSET, in that code page (cmake/text-page.cmake does the work).
function(wendmark_text_page source out)
  set(charset "")
  if(ARGC GREATER 2)
    set(charset -DCHARSET=${ARGV2})
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${out} -DGROFF=${WENDMARK_GROFF} ${charset}
            -P ${PROJECT_SOURCE_DIR}/cmake/text-page.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/text-page.cmake
    VERBATIM)
endfunction()
