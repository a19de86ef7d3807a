# A text file for a Windows user who has no man: a manual page (IN ending
# in .1) rendered with groff, or another text file as it is, with CR LF
# line ends, which every Windows editor shows as lines.
#   cmake -DIN=man/postscan.1 -DOUT=postscan.txt -DGROFF=/usr/bin/groff -P text-page.cmake
# Pages are rendered for Latin-1 without bold or underline: plain ASCII
# but for an accented example or two, which Notepad shows right in a
# Western Windows's ANSI code page. With -DCHARSET=CP437 (for DOS) the text
# is in that code page instead, by iconv; a character it lacks becomes its
# nearest look-alike ("-" for a dash) or "?".
if(CHARSET)
  set(wendmark_groff_device utf8)
else()
  set(wendmark_groff_device latin1)
endif()
if(IN MATCHES "[.]1$")
  if(NOT GROFF)
    message(FATAL_ERROR "${IN}: groff renders the manual pages (apt-get install groff-base)")
  endif()
  execute_process(COMMAND ${GROFF} -man -T${wendmark_groff_device} -P-cbou ${IN}
                  OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff ${IN}: ${status} ${warnings}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
if(CHARSET)
  file(WRITE ${OUT}.utf8 "${text}")
  execute_process(COMMAND iconv -f UTF-8 -t ${CHARSET}//TRANSLIT ${OUT}.utf8
                  OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
  file(REMOVE ${OUT}.utf8)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "iconv ${IN} to ${CHARSET}: ${status}")
  endif()
else()
  file(WRITE ${OUT} "${text}")
endif()
