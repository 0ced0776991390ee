# Man pages.
#
#   add_man_page(SOURCE)
#
# SOURCE is a man(7) page named NAME.SECTION.in (for example pk_sac.1.in);
# @PROJECT_VERSION@ and @TOOLCHEST_RELEASE_DATE@ in it are replaced. The page
# is compressed with "gzip -9n" as Debian wants (no name, no time stamp) and
# installed into share/man/manSECTION; without gzip it is installed plain.
# With BUILD_TESTING a test lints the page (no groff or mandoc warning, the
# sections every page must have, SEE ALSO naming TOOLCHEST_SEE_ALSO).
set(TOOLCHEST_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
# Pages that every page names under SEE ALSO: the converter and the two
# campaign programs around it.
set(TOOLCHEST_SEE_ALSO pk_sac pk_campaign pk_look)
find_program(GZIP_EXECUTABLE gzip)
find_program(GROFF_EXECUTABLE groff)
find_program(MANDOC_EXECUTABLE mandoc)
if(NOT GZIP_EXECUTABLE)
  message(STATUS "gzip not found: man pages are installed uncompressed")
endif()

function(add_man_page source)
  get_filename_component(file ${source} NAME)
  string(REGEX REPLACE "\\.in$" "" page ${file})
  string(REGEX MATCH "[1-9]$" section ${page})
  if(NOT section)
    message(FATAL_ERROR "man page ${source}: name it NAME.SECTION.in")
  endif()
  set(configured ${CMAKE_BINARY_DIR}/man/${page})
  configure_file(${source} ${configured} @ONLY)
  if(GZIP_EXECUTABLE)
    add_custom_command(OUTPUT ${configured}.gz
      COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP_EXECUTABLE} -DIN=${configured} -DOUT=${configured}.gz
              -P ${TOOLCHEST_CMAKE_DIR}/gzip_file.cmake
      DEPENDS ${configured} ${TOOLCHEST_CMAKE_DIR}/gzip_file.cmake
      COMMENT "Compressing man page ${page}"
      VERBATIM)
    add_custom_target(man_${page} ALL DEPENDS ${configured}.gz)
    install(FILES ${configured}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  else()
    install(FILES ${configured} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endif()
  if(BUILD_TESTING)
    if(GROFF_EXECUTABLE)
      add_test(NAME man_lint.${page}
        COMMAND ${CMAKE_COMMAND} -DPAGE=${configured} -DGROFF=${GROFF_EXECUTABLE}
                -DMANDOC=${MANDOC_EXECUTABLE} "-DSEE_ALSO=${TOOLCHEST_SEE_ALSO}"
                -P ${TOOLCHEST_CMAKE_DIR}/lint_man.cmake)
    else()
      message(STATUS "groff not found: man page ${page} is not linted")
    endif()
  endif()
endfunction()
