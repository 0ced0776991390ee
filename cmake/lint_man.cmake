# cmake -DPAGE=page.1 -DGROFF=groff [-DMANDOC=mandoc] [-DSEE_ALSO=a;b] -P lint_man.cmake
# Fails when groff (-ww: every warning) or, when given, mandoc (warnings and
# worse) reports anything about the page, when the page lacks a section
# that every page of the tool chest has, or when its SEE ALSO section does
# not name each page of SEE_ALSO (section 1) other than the page itself.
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

# The SEE ALSO section: from its heading to the next heading or the end.
file(READ ${PAGE} text)
string(REGEX MATCH "\n\\.SH \"?SEE ALSO\"?\n[^\n]*(\n[^.][^\n]*|\n\\.[^S][^\n]*)*" see_also "${text}")
get_filename_component(self ${PAGE} NAME)
foreach(name ${SEE_ALSO})
  if(NOT "${name}.1" STREQUAL "${self}" AND NOT see_also MATCHES "\n\\.BR ${name} \\(1\\)")
    message(FATAL_ERROR "${PAGE}: SEE ALSO does not name ${name}(1):${see_also}")
  endif()
endforeach()
