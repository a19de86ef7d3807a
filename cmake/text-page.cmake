# A text file for a Windows or DOS user who has no man: a manual page (IN
# ending in .1) rendered with groff as that system's page, or another text
# file as it is, with CR LF line ends, which every Windows and DOS editor
# shows as lines.
#   cmake -DIN=man/postscan.1 -DOUT=postscan.txt -DGROFF=/usr/bin/groff -DSYSTEM=windows -P text-page.cmake
# SYSTEM is windows or dos. A page is rendered with the register of that
# name set (-rwin=1 or -rdos=1), which keeps the page's blocks for that
# system and drops those for POSIX systems, and without bold. For Windows
# the text is plain ASCII, which a console shows alike in every code page
# (TYPE and MORE use the OEM one, Notepad the ANSI one). For DOS it is in
# code page 437, by iconv; a character it lacks becomes its nearest
# look-alike ("-" for a dash) or "?". What a page sets in italics, a
# placeholder such as "file", appears as <file>. Any other file must be
# plain ASCII.
if(SYSTEM STREQUAL "windows")
  set(wendmark_groff_device ascii)
  set(wendmark_register win)
elseif(SYSTEM STREQUAL "dos")
  set(wendmark_groff_device utf8)
  set(wendmark_register dos)
  set(CHARSET CP437)
else()
  message(FATAL_ERROR "text-page.cmake: SYSTEM must be windows or dos, not \"${SYSTEM}\"")
endif()
if(IN MATCHES "[.]1$")
  if(NOT GROFF)
    message(FATAL_ERROR "${IN}: groff renders the manual pages (apt-get install groff-base)")
  endif()
  # Italics reach us as groff's typewriter underlining, "_", backspace,
  # character, which -P-u would drop and with it the placeholders' only
  # mark. The brackets go in afterwards, so the lines are set 4 columns
  # short of the usual 78 and ragged, not stretched to the margin, lest the
  # brackets push them past 80; with no hyphenation no word is split
  # across two placeholders.
  string(ASCII 8 backspace)
  set(ragged ${OUT}.tmac)
  file(WRITE ${ragged} ".ad l\n")
  execute_process(COMMAND ${GROFF} -ww -man -T${wendmark_groff_device} -P-cbo -rLL=74n -rHY=0
                          -r${wendmark_register}=1
                          ${ragged} ${IN}
                  OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
  file(REMOVE ${ragged})
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff ${IN}: ${status} ${warnings}")
  endif()
  string(REGEX REPLACE "((_${backspace}[^${backspace}])+)" "<\\1>" text "${text}")
  string(REPLACE "_${backspace}" "" text "${text}")
  # A short tag of a tagged paragraph (.TP), such as an exit status <n>, is
  # padded to the paragraph's indent: the brackets take two of its blanks.
  string(REGEX REPLACE "(<[^<> ]+>)   " "\\1 " text "${text}")
  if(text MATCHES "${backspace}")
    message(FATAL_ERROR "groff ${IN}: overstruck characters left in the text")
  endif()
else()
  file(READ ${IN} text)
endif()
# A DOS page may hold what code page 437 has (an accented name); nothing
# else may hold more than ASCII.
if(text MATCHES "[^\t\n\r -~]" AND NOT (CHARSET AND IN MATCHES "[.]1$"))
  message(FATAL_ERROR "${IN}: not plain ASCII")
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
