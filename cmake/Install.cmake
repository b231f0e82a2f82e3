# Installed as a desktop application, in the GNUInstallDirs layout under any prefix: the program,
# its desktop entry (which makes it the handler of the vantor link scheme) and the application icon
# in the hicolor theme; and the Debian package of the same files (cpack -G DEB).
#
# The entry and the icon are named after the application identifier, as the program's D-Bus name
# and data directories are, so a test build (its own identifier) never takes a release's place.
include(GNUInstallDirs)

# GTK names the window's class after the program (WM_CLASS "vantor-launcher", "Vantor-launcher"
# under X, the same name as the Wayland application id); the desktop matches the entry by it.
set(VANTOR_WM_CLASS "vantor-launcher")
set(VANTOR_DESKTOP_ENTRY "${CMAKE_BINARY_DIR}/${VANTOR_APP_ID}.desktop")
configure_file("${PROJECT_SOURCE_DIR}/packaging/vantor-launcher.desktop.in" "${VANTOR_DESKTOP_ENTRY}" @ONLY)

# The package's name is the identifier's last part: vantor-launcher (a test build: vantor-launcher-test).
string(REGEX REPLACE "^.*\\." "" VANTOR_PACKAGE_NAME "${VANTOR_APP_ID}")

# The AppStream description of the application, for software centres; it names the entry.
set(VANTOR_METAINFO "${CMAKE_BINARY_DIR}/${VANTOR_APP_ID}.metainfo.xml")
configure_file("${PROJECT_SOURCE_DIR}/packaging/vantor-launcher.metainfo.xml.in" "${VANTOR_METAINFO}" @ONLY)

# The manual page and the package's changelog (kept by hand in packaging/debian/changelog.in),
# compressed as Debian wants them: gzip -9 without a name or time, so a rebuild is byte for byte
# the same; and the machine-readable copyright file with the page's bundled npm packages.
set(_vantor_doc_out "${CMAKE_BINARY_DIR}/packaging")
configure_file("${PROJECT_SOURCE_DIR}/packaging/vantor-launcher.1.in" "${_vantor_doc_out}/vantor-launcher.1" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in" "${_vantor_doc_out}/changelog" @ONLY)
find_program(GZIP gzip REQUIRED)
find_program(NODE node REQUIRED)
foreach(_doc vantor-launcher.1 changelog)
  add_custom_command(
    OUTPUT "${_vantor_doc_out}/${_doc}.gz"
    COMMAND sh -c "\"$1\" -9nc \"$2\" > \"$3\"" sh "${GZIP}" "${_vantor_doc_out}/${_doc}" "${_vantor_doc_out}/${_doc}.gz"
    DEPENDS "${_vantor_doc_out}/${_doc}"
    VERBATIM)
endforeach()
set(VANTOR_COPYRIGHT "${_vantor_doc_out}/copyright")
add_custom_command(
  OUTPUT "${VANTOR_COPYRIGHT}"
  COMMAND "${NODE}" "${PROJECT_SOURCE_DIR}/packaging/debian/copyright.mjs" "${VANTOR_UI_DIR}"
          "${PROJECT_SOURCE_DIR}/packaging/debian/copyright-licenses" "${VANTOR_SERVICE_BASE_URL}" "${VANTOR_COPYRIGHT}"
  DEPENDS "${PROJECT_SOURCE_DIR}/packaging/debian/copyright.mjs" "${PROJECT_SOURCE_DIR}/packaging/debian/copyright-licenses"
          "${VANTOR_UI_DIR}/package-lock.json"
  COMMENT "Writing the copyright file"
  VERBATIM)
add_custom_target(vantor_package_docs ALL
  DEPENDS "${_vantor_doc_out}/vantor-launcher.1.gz" "${_vantor_doc_out}/changelog.gz" "${VANTOR_COPYRIGHT}")

install(TARGETS vantor-launcher RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${VANTOR_DESKTOP_ENTRY}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${VANTOR_METAINFO}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${_vantor_doc_out}/vantor-launcher.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${VANTOR_COPYRIGHT}" "${_vantor_doc_out}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${VANTOR_PACKAGE_NAME}")
foreach(_icon IN LISTS VANTOR_ICON_FILES)
  cmake_path(RELATIVE_PATH _icon BASE_DIRECTORY "${VANTOR_ICON_THEME_DIR}" OUTPUT_VARIABLE _relative)
  cmake_path(GET _relative PARENT_PATH _relative_dir)
  install(FILES "${_icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_relative_dir}")
endforeach()

# Installing into a prefix (not staging into DESTDIR, as packaging does) refreshes the desktop's
# caches there, so the scheme and the icon work at once; a package does it in its own scripts.
install(CODE "set(_vantor_datadir \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    cmake_path(ABSOLUTE_PATH _vantor_datadir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
    find_program(_vantor_update_desktop_database update-desktop-database)
    if(_vantor_update_desktop_database)
      execute_process(COMMAND "${_vantor_update_desktop_database}" -q "${_vantor_datadir}/applications")
    endif()
    find_program(_vantor_update_icon_cache gtk-update-icon-cache)
    if(_vantor_update_icon_cache)
      execute_process(COMMAND "${_vantor_update_icon_cache}" -q -t -f "${_vantor_datadir}/icons/hicolor")
    endif()
  endif()
]])

# ---- the Debian package --------------------------------------------------------------------------
set(VANTOR_PACKAGE_CONTACT "Meridia <launcher@meridia.gg>" CACHE STRING "The Debian package's maintainer")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${VANTOR_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${VANTOR_PACKAGE_CONTACT}")
# A summary is a phrase, not a sentence: no capital for its own sake, no full stop.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "launcher for Minecraft: Java Edition, its servers and mods")
set(CPACK_PACKAGE_DESCRIPTION
    "A launcher for Minecraft: Java Edition: sign in with a Microsoft account, link
the servers you play on or pick one from the server directory, and play. Each
server's loadout (game version, mod loader and mods) is installed for you. It
opens the vantor:// play links of server web pages.")
# Staged through DESTDIR, so the install step above leaves the caches to the package's scripts.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": that section wants its programs in /usr/games, and this one is not a game itself.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VANTOR_SERVICE_BASE_URL}")
# dpkg-shlibdeps adds the libraries' packages to these; the one program the launcher starts on the
# desktop (xdg-open, which hands links and folders to the user's programs) is no library.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(VANTOR_PACKAGE_DATADIR "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}")
foreach(_script postinst postrm)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/refresh-desktop-caches.in"
                 "${CMAKE_BINARY_DIR}/packaging/${_script}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_BINARY_DIR}/packaging/${_script}")
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
