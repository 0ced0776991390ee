# Debian's build flags for package builds (option DEBIAN_BUILDFLAGS).
#
# With the option on, the compile and link flags that dpkg-buildflags gives
# with every hardening feature enabled (DEB_BUILD_MAINT_OPTIONS=hardening=+all:
# _FORTIFY_SOURCE, -fstack-protector-strong, format-security, relro, bindnow,
# PIE) are added to every target, as debhelper does when it builds a Debian
# package. CPPFLAGS go with the compile flags, since CMake does not read them.
# They are put in front of CMAKE_CXX_FLAGS, so the flags of the build type
# (Release: -O3 -DNDEBUG) still come after them and win where they differ.
# Off by default: a user's build keeps its own flags.
option(DEBIAN_BUILDFLAGS "Compile and link with Debian's hardened build flags (dpkg-buildflags), for package builds" OFF)
if(NOT DEBIAN_BUILDFLAGS)
  return()
endif()

find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS_EXECUTABLE)
  message(FATAL_ERROR "DEBIAN_BUILDFLAGS needs dpkg-buildflags (Debian package dpkg-dev; "
                      "scripts/install-deps installs it)")
endif()

# The value of one flag variable of dpkg-buildflags, hardening fully on;
# flags the user set in the environment (DEB_CXXFLAGS_APPEND and so on) are
# honoured by dpkg-buildflags itself.
function(debian_buildflag name out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${name}
    RESULT_VARIABLE rc
    OUTPUT_VARIABLE value
    ERROR_VARIABLE err
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed (${rc}): ${err}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

debian_buildflag(CPPFLAGS debian_cppflags)
debian_buildflag(CXXFLAGS debian_cxxflags)
debian_buildflag(LDFLAGS debian_ldflags)
string(STRIP "${debian_cppflags} ${debian_cxxflags} ${CMAKE_CXX_FLAGS}" CMAKE_CXX_FLAGS)
string(STRIP "${debian_ldflags} ${CMAKE_EXE_LINKER_FLAGS}" CMAKE_EXE_LINKER_FLAGS)
message(STATUS "Debian build flags: ${debian_cppflags} ${debian_cxxflags}; linking: ${debian_ldflags}")
