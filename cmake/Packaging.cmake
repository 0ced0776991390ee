# Documentation files of the package and the Debian package itself
# (cpack -G DEB in the build folder).

set(TOOLCHEST_MAINTAINER "Seismological observatory tool chest team <toolchest@example.org>"
  CACHE STRING "Maintainer of the Debian package: Name <address>")

# Date of the changelog entry in the form Debian wants (RFC 2822), from
# TOOLCHEST_RELEASE_DATE (YYYY-MM-DD); the weekday by Zeller's congruence.
function(rfc2822_date iso out)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" ok "${iso}")
  if(NOT ok)
    message(FATAL_ERROR "TOOLCHEST_RELEASE_DATE must be YYYY-MM-DD, not ${iso}")
  endif()
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "1${CMAKE_MATCH_2} - 100")
  math(EXPR d "1${CMAKE_MATCH_3} - 100")
  set(zy ${y})
  set(zm ${m})
  if(m LESS 3)
    math(EXPR zy "${y} - 1")
    math(EXPR zm "${m} + 12")
  endif()
  # h: 0 = Saturday, 1 = Sunday, ..., 6 = Friday
  math(EXPR h "(${d} + (13 * (${zm} + 1)) / 5 + ${zy} + ${zy} / 4 - ${zy} / 100 + ${zy} / 400) % 7")
  set(days Sat Sun Mon Tue Wed Thu Fri)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${h} wd)
  math(EXPR mi "${m} - 1")
  list(GET months ${mi} mn)
  set(${out} "${wd}, ${CMAKE_MATCH_3} ${mn} ${y} 00:00:00 +0000" PARENT_SCOPE)
endfunction()
rfc2822_date(${TOOLCHEST_RELEASE_DATE} TOOLCHEST_CHANGELOG_DATE)

# changelog.gz and copyright beside the README, as Debian wants them.
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${changelog} @ONLY)
if(GZIP_EXECUTABLE)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP_EXECUTABLE} -DIN=${changelog} -DOUT=${changelog}.gz
            -P ${TOOLCHEST_CMAKE_DIR}/gzip_file.cmake
    DEPENDS ${changelog} ${TOOLCHEST_CMAKE_DIR}/gzip_file.cmake
    VERBATIM)
  add_custom_target(changelog_gz ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION ${TOOLCHEST_DOCDIR})
else()
  install(FILES ${changelog} DESTINATION ${TOOLCHEST_DOCDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${TOOLCHEST_DOCDIR})
# The demo recording and its station file, to try pk_sac on (README, "Set-up").
install(FILES ${CMAKE_SOURCE_DIR}/demo/sample.pas ${CMAKE_SOURCE_DIR}/demo/pku.ini
  DESTINATION ${TOOLCHEST_DOCDIR}/examples)
# What lintian reports and is right as it is, each with its reason.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${TOOLCHEST_PACKAGE})

set(CPACK_PACKAGE_NAME ${TOOLCHEST_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Seismological observatory tool chest team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PASSCAL to SAC converter and seismological batch programs")
# The extended description; CPack indents it and marks the empty line.
set(CPACK_PACKAGE_DESCRIPTION "pk_sac reads a file of 1024-byte PASSCAL packets written by a field
recorder (event headers and trailers, 16-bit, 32-bit, Steim-1 and
Steim-2 data, state-of-health and parameter packets) and writes one SAC
file per channel per event, log files listing every packet and optional
quality-control files. pk_campaign converts a whole folder tree of
recordings with pk_sac on GNU parallel; pk_look draws quick-look pictures
of the SAC files (one per event, day plots) and an index page.

Seven batch programs work on fixed file names in the current folder:
pickcards, solmean, stationcards and colspacer around earthquake
location; plateaumw, spectrafix and mwprint around source spectra and
moment magnitude.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
# Stripped as dh_strip does: without the .comment and .note sections.
set(CPACK_TOOLCHEST_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${TOOLCHEST_CMAKE_DIR}/strip_sections.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOOLCHEST_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies computed from the programs by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# pk_campaign is a script around GNU parallel, and pk_look draws its labels
# with the DejaVu fonts; neither is a library dependency of a binary.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "parallel, fonts-dejavu-core")
include(CPack)
