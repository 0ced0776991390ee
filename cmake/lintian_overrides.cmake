# CPack pre-build script (CPACK_PRE_BUILD_SCRIPTS): puts lintian's overrides
# of the package (debian/PACKAGE.lintian-overrides, each tag with its
# reason) into the staging folder as share/lintian/overrides/PACKAGE, where
# dh_lintian puts them in the source package's build. A plain install has
# no use for them, so no install rule carries them.
# Reads CPACK_TEMPORARY_DIRECTORY (the staging folder, set by CPack),
# CPACK_PACKAGING_INSTALL_PREFIX, CPACK_PACKAGE_NAME and
# CPACK_TOOLCHEST_LINTIAN_OVERRIDES / _DIR (set in Packaging.cmake).
set(dir "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_TOOLCHEST_LINTIAN_DIR}")
file(MAKE_DIRECTORY "${dir}")
file(COPY_FILE "${CPACK_TOOLCHEST_LINTIAN_OVERRIDES}" "${dir}/${CPACK_PACKAGE_NAME}")
file(CHMOD "${dir}/${CPACK_PACKAGE_NAME}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
