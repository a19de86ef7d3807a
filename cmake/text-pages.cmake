# wendmark_text_page(NAME OUT [CHARSET])
# The rule for OUT, the text page of NAME: a program's manual page rendered
# by groff, or README for README.md, with CR LF line ends and, with
# CHARSET, in that code page (cmake/text-page.cmake does the work).
find_program(WENDMARK_GROFF groff)

function(wendmark_text_page name out)
  if(name STREQUAL README)
    set(source ${PROJECT_SOURCE_DIR}/README.md)
    set(groff "")
  else()
    set(source ${PROJECT_SOURCE_DIR}/man/${name}.1)
    set(groff -DGROFF=${WENDMARK_GROFF})
  endif()
  set(charset "")
  if(ARGC GREATER 2)
    set(charset -DCHARSET=${ARGV2})
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${out} ${groff} ${charset}
            -P ${PROJECT_SOURCE_DIR}/cmake/text-page.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/text-page.cmake
    VERBATIM)
endfunction()
