# Documentation files of the package and the quick Debian package of a
# build folder (cpack -G DEB). The Debian source package (debian/, built by
# dpkg-buildpackage) is the other way; both take their version, maintainer,
# dependencies and description from debian/ (DebianSource.cmake).

# Off in the source package's build, where debhelper installs the
# changelog and copyright from debian/ itself.
option(TOOLCHEST_PACKAGE_DOCS "Install the Debian changelog and copyright beside the README" ON)
if(TOOLCHEST_PACKAGE_DOCS)
  set(changelog ${CMAKE_SOURCE_DIR}/debian/changelog)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
  if(GZIP_EXECUTABLE)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
      COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP_EXECUTABLE} -DIN=${changelog}
              -DOUT=${CMAKE_BINARY_DIR}/packaging/changelog.gz
              -P ${TOOLCHEST_CMAKE_DIR}/gzip_file.cmake
      DEPENDS ${changelog} ${TOOLCHEST_CMAKE_DIR}/gzip_file.cmake
      VERBATIM)
    add_custom_target(changelog_gz ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${TOOLCHEST_DOCDIR})
  else()
    install(FILES ${changelog} DESTINATION ${TOOLCHEST_DOCDIR})
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/debian/copyright DESTINATION ${TOOLCHEST_DOCDIR})
endif()
# The picture the README shows, where its link finds it.
install(FILES ${CMAKE_SOURCE_DIR}/docs/quicklook-demo.png DESTINATION ${TOOLCHEST_DOCDIR}/docs)
# The demo recording and its station file, to try pk_sac on (README, "Set-up").
install(FILES ${CMAKE_SOURCE_DIR}/demo/sample.pas ${CMAKE_SOURCE_DIR}/demo/pku.ini
  DESTINATION ${TOOLCHEST_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME ${TOOLCHEST_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Seismological observatory tool chest team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TOOLCHEST_SUMMARY}")
# CPack indents the extended description and marks its empty lines.
set(CPACK_PACKAGE_DESCRIPTION "${TOOLCHEST_DESCRIPTION}")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
# Stripped as dh_strip does: without the .comment and .note sections; and
# lintian's overrides put in the package alone (a plain install has no use
# for them), as dh_lintian does.
set(CPACK_TOOLCHEST_STRIP "${CMAKE_STRIP}")
set(CPACK_TOOLCHEST_LINTIAN_OVERRIDES "${CMAKE_SOURCE_DIR}/debian/${TOOLCHEST_PACKAGE}.lintian-overrides")
set(CPACK_TOOLCHEST_LINTIAN_DIR "share/lintian/overrides")
set(CPACK_PRE_BUILD_SCRIPTS ${TOOLCHEST_CMAKE_DIR}/strip_sections.cmake
  ${TOOLCHEST_CMAKE_DIR}/lintian_overrides.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOOLCHEST_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies computed from the programs by dpkg-shlibdeps, and those no
# library gives (pk_campaign runs GNU parallel, pk_look draws its labels
# with the DejaVu fonts).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${TOOLCHEST_DEPENDS}")
include(CPack)
