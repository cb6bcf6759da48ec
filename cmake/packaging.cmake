# What `cmake --install` puts where, and the packages players download: on Windows a ZIP to
# unpack anywhere; on Linux a .deb for Debian and Ubuntu and an RPM for Fedora and its kin, both
# from one build, and from a build of its own a tarball that any Linux unpacks into ~/.local. The
# version is the project's.
include(GNUInstallDirs)

# The tarball's binary has to run on whatever Linux it is unpacked on, where the libstdc++ may be
# older than the one it was built with or missing; only glibc is everywhere. The .deb and the RPM
# leave the libraries to the system's packages. --gc-sections leaves out the parts of libstdc++
# that the tool never calls, and with them their calls into a newer glibc (arc4random, 2.36).
option(QUORVANE_TARBALL
  "Link libstdc++ and libgcc into the tool and make the Linux tarball (see the tarball preset)" OFF)
if(QUORVANE_TARBALL)
  target_link_options(quorvane PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
endif()

if(WIN32)
  # One folder: the exe, and the two texts with CR LF line ends so that Notepad shows them well.
  configure_file(doc/README-windows.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS quorvane RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
else()
  configure_file(doc/quorvane.1.in quorvane.1 @ONLY)
  set(quorvane_man_page ${PROJECT_BINARY_DIR}/quorvane.1)
  # Manual pages and changelogs are installed compressed, as Debian wants them; -n keeps the
  # time and name out, so that the same page gives the same bytes.
  configure_file(packaging/deb/changelog.in changelog @ONLY)
  find_program(QUORVANE_GZIP gzip)
  if(QUORVANE_GZIP)
    add_custom_command(
      OUTPUT quorvane.1.gz changelog.gz
      COMMAND ${QUORVANE_GZIP} -9nkf quorvane.1 changelog
      DEPENDS ${quorvane_man_page} ${PROJECT_BINARY_DIR}/changelog
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
      VERBATIM)
    add_custom_target(compressed_docs ALL
      DEPENDS ${PROJECT_BINARY_DIR}/quorvane.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)
    set(quorvane_man_page ${PROJECT_BINARY_DIR}/quorvane.1.gz)
    set(quorvane_changelog ${PROJECT_BINARY_DIR}/changelog.gz)
  endif()
  set(quorvane_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvane)
  install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (the Linux packages') also drops the compilers' notes of their versions,
  # as Debian's own packages do.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(
        COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:quorvane>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  install(FILES ${quorvane_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Where bash-completion loads a command's completion from on first use; 0644 like every other
  # file the packages hold, written out since the script is a source file whose mode a checkout
  # may have changed.
  install(FILES packaging/bash-completion/quorvane
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # The menu entry, which opens the tool in a terminal as a double click opens Quorvane.exe in a
  # console, and its icon in the sizes that menus ask for. The PNGs are rendered from the SVG
  # once and kept in the sources (packaging/icons/render.sh), so that a build needs no renderer.
  if(QUORVANE_TARBALL)
    # The tarball's tool lies in ~/.local/bin, which a desktop session's PATH often lacks: the
    # entry adds it, as the launcher recipes in the README do.
    set(quorvane_desktop_exec [[sh -c "PATH=\\"\\$PATH:\\$HOME/.local/bin\\" exec quorvane"]])
  else()
    set(quorvane_desktop_exec quorvane)
  endif()
  configure_file(packaging/desktop/quorvane.desktop.in quorvane.desktop @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/quorvane.desktop
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  set(quorvane_icon_dir ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
  install(FILES packaging/icons/quorvane.svg DESTINATION ${quorvane_icon_dir}/scalable/apps)
  foreach(size 16 32 48 64 128 256)
    install(FILES packaging/icons/quorvane-${size}.png
      DESTINATION ${quorvane_icon_dir}/${size}x${size}/apps RENAME quorvane.png)
  endforeach()
  install(FILES README.md DESTINATION ${quorvane_doc_dir})
  # Debian wants its copyright file and changelog; the RPM and the tarball carry the licence as it
  # is, and the RPM its changelog in its header. cmake/cpack_project_config.cmake picks the
  # component for each package; a plain `cmake --install` installs both.
  install(FILES packaging/deb/copyright ${quorvane_changelog}
    DESTINATION ${quorvane_doc_dir} COMPONENT debian_docs)
  install(FILES LICENSE DESTINATION ${quorvane_doc_dir} COMPONENT licence)
endif()

set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "remove the server history and favourites from Battlefield 2 profiles")
set(CPACK_PACKAGE_DESCRIPTION "\
Battlefield 2 keeps one line for every server a player joined, and one for
every favourite server, in the profile's General.con, and its server browser
grows slow and cluttered with them. Quorvane removes exactly those lines from
one profile, keeps every other setting byte for byte, and reports how many
lines it removed. The new file replaces the old one in one step, so the
settings are never lost.

On Linux it works on the Wine prefix the game runs in: $WINEPREFIX, ~/.wine,
or the one that a launcher such as Lutris, Heroic, Bottles or Steam keeps.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME Quorvane-${PROJECT_VERSION}-win64)
elseif(QUORVANE_TARBALL)
  # One top folder named for the package, holding bin/, share/man/, … as ~/.local does.
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME quorvane-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_STRIP_FILES ON)
else()
  set(QUORVANE_PACKAGE_MAINTAINER "The Quorvane developers <quorvane@example.org>"
    CACHE STRING "The Maintainer of the .deb and the Packager of the RPM: who builds them")
  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVANE_PACKAGE_MAINTAINER})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries the binary links, with the versions it needs, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS wine)

  # The RPM: quorvane-<version>-<release>.<arch>.rpm, as rpmbuild names it.
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_RELEASE 1)
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
  # A Debian summary starts in lower case, an RPM's with a capital.
  string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 0 1 first)
  string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(CPACK_RPM_PACKAGE_SUMMARY "${first}${rest}")
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_RPM_COMPRESSION_TYPE xz)
  include(${PROJECT_SOURCE_DIR}/cmake/rpm_changelog.cmake)
  quorvane_rpm_changelog(${PROJECT_BINARY_DIR}/changelog ${CPACK_RPM_PACKAGE_RELEASE}
    ${PROJECT_BINARY_DIR}/rpm-changelog)
  set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm-changelog)
  # Folders that the system's own packages own; the RPM owns only its documents' folder.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1
    /usr/share/bash-completion /usr/share/bash-completion/completions
    /usr/share/applications /usr/share/icons /usr/share/icons/hicolor)
  foreach(size scalable 16x16 32x32 48x48 64x64 128x128 256x256)
    list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
      /usr/share/icons/hicolor/${size} /usr/share/icons/hicolor/${size}/apps)
  endforeach()
  set(CPACK_RPM_USER_FILELIST "%license /usr/share/doc/quorvane/LICENSE")
  # Its files belong where man and bash-completion look for them, so it cannot be moved.
  set(CPACK_PACKAGE_RELOCATABLE OFF)
  # The package holds its files and no links under /usr/lib/.build-id that would clash with
  # another package's, and nothing of where and when it was built: the build host is a fixed
  # word, and the build time and every file's time are SOURCE_DATE_EPOCH.
  set(CPACK_RPM_SPEC_MORE_DEFINE "\
%define _build_id_links none
%define packager ${QUORVANE_PACKAGE_MAINTAINER}
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1")
endif()

# What makepkg builds the Arch package from (cmake/arch_sources.cmake): the PKGBUILD, its .SRCINFO
# and the source tarball of these sources, in arch/ of the build; `makepkg -si` there builds the
# package and installs it.
if(NOT WIN32 AND NOT QUORVANE_TARBALL)
  set(QUORVANE_ARCH_SOURCES_ARGS -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DLEAVE_OUT=${PROJECT_BINARY_DIR}
    -DVERSION=${PROJECT_VERSION} -DEPOCH=${CPACK_QUORVANE_SOURCE_DATE_EPOCH}
    "-DSUMMARY=${CPACK_RPM_PACKAGE_SUMMARY}" "-DMAINTAINER=${QUORVANE_PACKAGE_MAINTAINER}")
  add_custom_target(pkgbuild
    COMMAND ${CMAKE_COMMAND} ${QUORVANE_ARCH_SOURCES_ARGS} -DOUT_DIR=${PROJECT_BINARY_DIR}/arch
      -P ${PROJECT_SOURCE_DIR}/cmake/arch_sources.cmake
    COMMENT "The PKGBUILD and the source tarball in ${PROJECT_BINARY_DIR}/arch"
    VERBATIM)
endif()

set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project_config.cmake)
include(CPack)
