# Everything `make install` puts beside the binary (manual page, shell completions) and the
# Debian package that `make package` builds. The version comes from the project, which reads
# the VERSION file.
include(GNUInstallDirs)

# Manual page: the version filled in, gzipped as Debian keeps its pages.
set(MURMEX_MAN_PAGE "${CMAKE_BINARY_DIR}/docs/murmex.1")
configure_file("${PROJECT_SOURCE_DIR}/docs/murmex.1.in" "${MURMEX_MAN_PAGE}" @ONLY)
find_program(MURMEX_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT "${MURMEX_MAN_PAGE}.gz"
  COMMAND sh -c "'${MURMEX_GZIP}' -9 -n -c '${MURMEX_MAN_PAGE}' > '${MURMEX_MAN_PAGE}.gz'"
  DEPENDS "${MURMEX_MAN_PAGE}"
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(murmex_man ALL DEPENDS "${MURMEX_MAN_PAGE}.gz")
install(FILES "${MURMEX_MAN_PAGE}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# Shell completions, where each shell's system-wide loader looks for them.
install(FILES "${PROJECT_SOURCE_DIR}/completions/murmex.bash"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME murmex)
install(FILES "${PROJECT_SOURCE_DIR}/completions/_murmex"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions")
install(FILES "${PROJECT_SOURCE_DIR}/completions/murmex.fish"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d")

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME murmex)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "murmex maintainers <maintainers@murmex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "import AI coding agent session logs as transcripts")
# The summary above is the package's first description line; these lines follow it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "murmex finds the session logs of Codex, Claude Code and Pi under the home\ndirectory, lets the user choose one in a terminal picker with a transcript\npreview (or in fzf), and uploads it to the murmex service as a private,\nunlisted or public transcript.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # murmex_<version>_<arch>.deb
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Shared libraries the binary links are found by dpkg-shlibdeps; libcurl is opened at run
# time with dlopen, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fzf, xdg-utils")
include(CPack)
