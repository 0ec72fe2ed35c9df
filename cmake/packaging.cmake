# The Debian package: `cpack -G DEB` in the build folder packs everything that `cmake --install` installs,
# under /usr. The library dependencies come from dpkg-shlibdeps (dpkg-dev) reading the packed programs.
set(CPACK_PACKAGE_NAME brevora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brevora maintainers")
set(CPACK_PACKAGE_CONTACT "Brevora maintainers <maintainers@users.noreply.c-seed-9a103467.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quick file previewer for the desktop")
# Debian wants the long description in lines of fewer than 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
  "Brevora opens one small dark window that shows a file at once: Markdown\n\
rendered, source code and text highlighted, images with zoom, panning and\n\
stepping through the other images of their folder, and anything else as a\n\
card with its name, type and size. It closes on Escape, q or when it loses\n\
the focus, never writes to the files it shows and keeps no state. File\n\
managers offer it through its desktop entry.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# hicolor-icon-theme and desktop-file-utils run the icon cache and MIME cache triggers for the installed files
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
