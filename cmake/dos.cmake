# The DOS build (cmake/dos-i386.cmake): each program linked into one 64 KiB
# segment by platform/dos/com.ld and flattened into bin/<PROGRAM>.COM, with the
# ELF image kept beside it for its symbols (the memory each program asks
# for at start, its sections' sizes).

set(wendmark_dos_script ${PROJECT_SOURCE_DIR}/platform/dos/com.ld)

# The .COM of `program` in `dir` (bin/ by default), under the upper-case
# 8.3 name DOS shows.
function(wendmark_dos_program program)
  string(TOUPPER ${program} name)
  set(dir ${CMAKE_BINARY_DIR}/bin)
  if(ARGC GREATER 1)
    set(dir ${ARGV1})
  endif()
  set_target_properties(${program} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/elf
    SUFFIX .elf
    LINK_DEPENDS ${wendmark_dos_script})
  target_link_options(${program} PRIVATE -Wl,-T,${wendmark_dos_script} -Wl,-Map,${CMAKE_BINARY_DIR}/elf/${program}.map)
  set(com ${dir}/${name}.COM)
  add_custom_command(OUTPUT ${com}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${program}> ${com}
    DEPENDS ${program}
    VERBATIM)
  add_custom_target(${program}_com ALL DEPENDS ${com})
endfunction()

# What only the DOS build has: the launcher of the DOS suite, the DOS
# bench's programs (bench/dos/), and the package: a zip of the five .COM
# files, README.TXT (written for a DOS sysop), LICENSE.TXT and a text page
# per program (POSTSCAN.TXT, ...), all 8.3 names at its top, in code page
# 437 with CR LF, to unpack where the BBS keeps its tools.
function(wendmark_dos_finish)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/dos ${CMAKE_BINARY_DIR}/tests/dos)
  add_subdirectory(${PROJECT_SOURCE_DIR}/bench/dos ${CMAKE_BINARY_DIR}/bench/dos)

  include(${PROJECT_SOURCE_DIR}/cmake/text-pages.cmake)
  wendmark_man_pages(pages)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-dos.txt ${CMAKE_BINARY_DIR}/README-dos.txt
                 @ONLY)
  set(sources ${pages} ${CMAKE_BINARY_DIR}/README-dos.txt ${PROJECT_SOURCE_DIR}/LICENSE)
  set(names ${WENDMARK_PROGRAMS} README LICENSE)
  set(dir ${CMAKE_BINARY_DIR}/package)
  set(files)
  set(outputs)
  foreach(program IN LISTS WENDMARK_PROGRAMS)
    string(TOUPPER ${program} name)
    set(com ${dir}/${name}.COM)
    add_custom_command(OUTPUT ${com}
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/bin/${name}.COM ${com}
      DEPENDS ${program}_com
      VERBATIM)
    list(APPEND files ${name}.COM)
    list(APPEND outputs ${com})
  endforeach()
  foreach(pair IN ZIP_LISTS sources names)
    string(TOUPPER ${pair_1} name)
    wendmark_text_page(${pair_0} ${dir}/${name}.TXT dos)
    list(APPEND files ${name}.TXT)
    list(APPEND outputs ${dir}/${name}.TXT)
  endforeach()
  set(zip ${CMAKE_BINARY_DIR}/wendmark-sysop-utils-${PROJECT_VERSION}-dos.zip)
  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${files}
    WORKING_DIRECTORY ${dir}
    DEPENDS ${outputs}
    VERBATIM)
  add_custom_target(package_dos DEPENDS ${zip})
endfunction()
