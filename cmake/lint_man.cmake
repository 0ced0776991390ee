# cmake -DPAGE=page.1 -DGROFF=groff [-DMANDOC=mandoc] -P lint_man.cmake
# Fails when groff (-ww: every warning) or, when given, mandoc (warnings and
# worse) reports anything about the page, or when the page lacks a section
# that every page of the tool chest has.
execute_process(COMMAND ${GROFF} -ww -z -man -Tutf8 ${PAGE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "groff -ww on ${PAGE} (status ${rc}):\n${out}${err}")
endif()
if(MANDOC)
  execute_process(COMMAND ${MANDOC} -T lint -W warning ${PAGE}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "mandoc -T lint on ${PAGE} (status ${rc}):\n${out}${err}")
  endif()
endif()
file(STRINGS ${PAGE} headings REGEX "^\\.SH ")
string(REPLACE "\"" "" headings "${headings}")
foreach(section NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES EXAMPLES "SEE ALSO")
  list(FIND headings ".SH ${section}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no ${section} section (headings: ${headings})")
  endif()
endforeach()
