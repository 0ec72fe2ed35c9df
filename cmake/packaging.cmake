# What the installation carries beside the programs, and the Debian package.
#
# `cmake --install` puts every target's own install() and the files below under the prefix: the manual pages
# (written in scdoc, generated here), the AppStream metainfo, the licence summary and the Debian changelog.
# `cpack -G DEB` in the build folder packs exactly that installation under /usr, so a new program needs nothing
# here: its own install() line puts it into the package. dpkg-shlibdeps (dpkg-dev) reads the packed programs
# for the library dependencies.

set(BREVORA_APP_ID org.brevora.brevora)
set(BREVORA_DEBIAN_REVISION 1)
set(BREVORA_MAINTAINER "Brevora developers <developers@brevora.org>")
set(BREVORA_HOMEPAGE "https://brevora.org/")

find_program(BREVORA_SCDOC scdoc REQUIRED)
find_program(BREVORA_GZIP gzip REQUIRED)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging_out})

# gzip -9n: best compression and no name or time stamp in the header, so the same input gives the same bytes.
set(manual_pages)
foreach(page brevora.1 brevora-inspect.1 brevora-file-manager.1)
  set(source ${PROJECT_SOURCE_DIR}/man/${page}.scd)
  set(output ${packaging_out}/${page}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "\"$1\" < \"$2\" | \"$3\" -9n > \"$4\"" sh ${BREVORA_SCDOC} ${source} ${BREVORA_GZIP} ${output}
    DEPENDS ${source}
    COMMENT "Writing the manual page ${page}"
    VERBATIM)
  list(APPEND manual_pages ${output})
endforeach()

set(debian_changelog ${packaging_out}/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${debian_changelog}
  COMMAND sh -c "\"$1\" -9n < \"$2\" > \"$3\"" sh ${BREVORA_GZIP} ${PROJECT_SOURCE_DIR}/packaging/changelog
          ${debian_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(brevora_documents ALL DEPENDS ${manual_pages} ${debian_changelog})

# The session's warm start: installed beside the program's data, not among the autostart entries, so that it is off
# until the user copies it to ~/.config/autostart (README, "Warm start").
set(BREVORA_VIEWER_INSTALLED ${CMAKE_INSTALL_FULL_LIBEXECDIR}/brevora/brevora-view)
configure_file(${PROJECT_SOURCE_DIR}/packaging/brevora-warm-start.desktop.in ${packaging_out}/brevora-warm-start.desktop
               @ONLY)
install(FILES ${packaging_out}/brevora-warm-start.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/brevora)

install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${BREVORA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${debian_changelog}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME brevora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brevora developers")
set(CPACK_PACKAGE_CONTACT ${BREVORA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quick file previewer for the desktop")
# Debian wants the long description in lines of fewer than 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
  "Brevora opens one small dark window that shows a file at once: Markdown\n\
rendered, source code and text highlighted, images with zoom, panning and\n\
stepping through the other images of their folder, PDF documents page by page\n\
with selectable text, folders and archives listed without extracting\n\
anything, and anything else as a card with its name, type and size. It\n\
closes on Escape, q or when it loses\n\
the focus, never writes to the files it shows and keeps no state. File\n\
managers offer it through its desktop entry.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${BREVORA_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BREVORA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BREVORA_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries come from the shared-library dependencies; the web process's sandbox is started through these
# programs, which WebKit runs and no library names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
# No maintainer scripts: dpkg's file triggers of hicolor-icon-theme (icon cache), desktop-file-utils (MIME cache of
# desktop entries) and appstream (software-centre cache) refresh the caches on install, upgrade and removal.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, desktop-file-utils, gstreamer1.0-plugins-bad")
# The web view plays videos and songs through GStreamer, whose decoders are plug-ins loaded at run time: the shared
# library dependencies cannot name them. Base and good hold the containers, Vorbis, Opus, FLAC and VP8/VP9; libav
# H.264, H.265, AAC and AV1; bad the rarer rest.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

if(BREVORA_BUILD_TESTS)
  # Pedantic hints and infos fail as well: the file is small enough to keep free of all of them.
  find_program(BREVORA_APPSTREAMCLI appstreamcli REQUIRED)
  add_test(NAME appstream_metainfo_is_valid
    COMMAND ${BREVORA_APPSTREAMCLI} validate --no-net --pedantic --explain
            ${PROJECT_SOURCE_DIR}/packaging/${BREVORA_APP_ID}.metainfo.xml)
  set_tests_properties(appstream_metainfo_is_valid PROPERTIES LABELS "unit;package" TIMEOUT 60
    FAIL_REGULAR_EXPRESSION "(^|\n)[EWIP]: ")

  # Packs the whole installation and runs lintian on it: about half a minute.
  find_program(BREVORA_LINTIAN lintian REQUIRED)
  add_test(NAME debian_package_passes_lintian
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/check-deb ${PROJECT_BINARY_DIR} ${CMAKE_CPACK_COMMAND})
  # Serial: packing first brings the build up to date, which must not relink a program that another test runs.
  set_tests_properties(debian_package_passes_lintian PROPERTIES LABELS package TIMEOUT 300 RUN_SERIAL TRUE)
endif()
