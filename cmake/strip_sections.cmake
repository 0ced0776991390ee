# CPack pre-build script (CPACK_PRE_BUILD_SCRIPTS): after CPack has installed
# the package's files into its staging folder, and stripped the programs
# (CPACK_STRIP_FILES), removes from every ELF file the sections that Debian's
# dh_strip removes too: .comment (the compiler's version strings) and .note
# (the plain .note section; the .note.* sections such as the build ID stay).
# Reads CPACK_TEMPORARY_DIRECTORY (the staging folder, set by CPack) and
# CPACK_TOOLCHEST_STRIP (the strip program, set in Packaging.cmake).
if(NOT CPACK_STRIP_FILES)
  return()
endif()
if(NOT CPACK_TOOLCHEST_STRIP)
  message(FATAL_ERROR "strip_sections.cmake: no strip program (CMAKE_STRIP is empty)")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file ${files})
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")  # "\x7fELF"
    continue()
  endif()
  execute_process(
    COMMAND ${CPACK_TOOLCHEST_STRIP} --remove-section=.comment --remove-section=.note "${file}"
    RESULT_VARIABLE rc
    ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "strip of ${file} failed (${rc}): ${err}")
  endif()
endforeach()
