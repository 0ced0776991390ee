# What the Debian source package says once and the build takes from it:
# from debian/changelog the version and release date of the newest entry,
# from debian/control the maintainer, the binary package's dependencies
# that no library gives, its summary and its extended description.
# Included before project(), which takes the version from here.
#
# Sets TOOLCHEST_VERSION (1.0.0), TOOLCHEST_RELEASE_DATE (YYYY-MM-DD),
# TOOLCHEST_MAINTAINER, TOOLCHEST_DEPENDS, TOOLCHEST_SUMMARY and
# TOOLCHEST_DESCRIPTION (paragraphs separated by an empty line).

set(debian_dir "${CMAKE_CURRENT_LIST_DIR}/../debian")

# Newest entry: "package (VERSION) dist; urgency=..." on the first line and
# " -- Name <address>  Thu, 17 Dec 2026 00:00:00 +0000" as its trailer.
file(STRINGS "${debian_dir}/changelog" changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^[a-z0-9.+-]+ \\(([0-9]+\\.[0-9]+\\.[0-9]+)\\) ")
  message(FATAL_ERROR "debian/changelog: no version in its first line: ${changelog_head}")
endif()
set(TOOLCHEST_VERSION ${CMAKE_MATCH_1})
file(STRINGS "${debian_dir}/changelog" changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT changelog_trailer MATCHES "  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "debian/changelog: no date in the first entry's trailer: ${changelog_trailer}")
endif()
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
if(month LESS 0)
  message(FATAL_ERROR "debian/changelog: unknown month ${CMAKE_MATCH_2}")
endif()
math(EXPR month "${month} + 1")
if(month LESS 10)
  set(month "0${month}")
endif()
set(TOOLCHEST_RELEASE_DATE "${CMAKE_MATCH_3}-${month}-${CMAKE_MATCH_1}")

# debian/control: the source stanza's Maintainer; the binary stanza's
# Depends (substitution variables left out) and Description.
# Read whole and split at line ends by hand: a ";" of the text (a CMake
# list separator) is held as "<semicolon>" meanwhile.
file(READ "${debian_dir}/control" control_text)
string(REPLACE ";" "<semicolon>" control_text "${control_text}")
string(REPLACE "\n" ";" control_lines "${control_text}")
set(description_lines "")
set(in_description FALSE)
foreach(line IN LISTS control_lines)
  if(line MATCHES "^Maintainer: (.*)$")
    set(TOOLCHEST_MAINTAINER "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Depends: (.*)$")
    string(REGEX REPLACE ",? *\\$\\{[^}]*\\}" "" TOOLCHEST_DEPENDS "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Description: (.*)$")
    set(TOOLCHEST_SUMMARY "${CMAKE_MATCH_1}")
    set(in_description TRUE)
  elseif(in_description AND line MATCHES "^ (.*)$")
    # " ." is the empty line between paragraphs.
    if(CMAKE_MATCH_1 STREQUAL ".")
      list(APPEND description_lines "")
    else()
      list(APPEND description_lines "${CMAKE_MATCH_1}")
    endif()
  else()
    set(in_description FALSE)
  endif()
endforeach()
list(JOIN description_lines "\n" TOOLCHEST_DESCRIPTION)
foreach(var TOOLCHEST_MAINTAINER TOOLCHEST_DEPENDS TOOLCHEST_SUMMARY TOOLCHEST_DESCRIPTION)
  string(REPLACE "<semicolon>" ";" ${var} "${${var}}")
endforeach()
foreach(var TOOLCHEST_MAINTAINER TOOLCHEST_DEPENDS TOOLCHEST_SUMMARY TOOLCHEST_DESCRIPTION)
  if(NOT ${var})
    message(FATAL_ERROR "debian/control: ${var} not found")
  endif()
endforeach()
