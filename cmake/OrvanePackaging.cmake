# What `cmake --install` lays out, and the Debian package that `make package` makes of it. The
# layout is the one ResourcesDirectory.h expects: <prefix>/bin/orvane reads its resources from
# <prefix>/share/orvane/resources (installed beside the code that reads them).

set(ORVANE_APP_ID app.orvane.Orvane)
# rsvg-convert (librsvg2-bin) renders the PNG icons; scripts/install-deps installs it.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

install(TARGETS orvane RUNTIME DESTINATION bin)

# The desktop entry, the AppStream metainfo and the icon all bear the desktop file name that the
# application sets, so that desktops match its windows to them.
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/${ORVANE_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/${ORVANE_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/AppIcon.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME ${ORVANE_APP_ID}.svg)

# Panels, menus and window switchers that draw no SVG take a PNG of the size they need; each is
# rendered from the same drawing.
set(ORVANE_ICON_SIZES 16 22 24 32 48 64 128 256)
set(orvane_generated_files "")
foreach(size IN LISTS ORVANE_ICON_SIZES)
  set(folder ${CMAKE_BINARY_DIR}/icons/${size}x${size})
  add_custom_command(OUTPUT ${folder}/${ORVANE_APP_ID}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${folder}/${ORVANE_APP_ID}.png
            ${PROJECT_SOURCE_DIR}/resources/icons/AppIcon.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/icons/AppIcon.svg
    COMMENT "Rendering the ${size}x${size} icon"
    VERBATIM)
  install(FILES ${folder}/${ORVANE_APP_ID}.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
  list(APPEND orvane_generated_files ${folder}/${ORVANE_APP_ID}.png)
endforeach()

# The manual page lists the commands that the built program's --help gives.
set(manual ${CMAKE_BINARY_DIR}/man/orvane.1.gz)
add_custom_command(OUTPUT ${manual}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-manpage $<TARGET_FILE:orvane> ${PROJECT_SOURCE_DIR}/docs/orvane.1.in ${manual}
  DEPENDS orvane ${PROJECT_SOURCE_DIR}/scripts/make-manpage ${PROJECT_SOURCE_DIR}/docs/orvane.1.in
  COMMENT "Writing the manual page"
  VERBATIM)
install(FILES ${manual} DESTINATION share/man/man1)
list(APPEND orvane_generated_files ${manual})
add_custom_target(orvane_install_files ALL DEPENDS ${orvane_generated_files})

# `make package`: build/orvane_<version>_<architecture>.deb, for prefix /usr, stripped.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_CONTACT "The Orvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "push-to-talk dictation for Japanese")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
Hold a global shortcut, speak, let go: the speech is transcribed by a local
speech server, spoken fillers such as eeto or anoo are removed, and the text is
pasted or typed into the application that has the keyboard focus. Orvane lives
in the system tray of an X11 session and keeps a short history of transcripts.]])
# The libraries linked give most of the dependencies (dpkg-shlibdeps, from dpkg-dev); the rest is
# what the program loads or talks to at run time: Qt's platform plugins (xcb for the desktop,
# offscreen for screenshots), MeCab's UTF-8 dictionary for the fillers, the Japanese fonts of its
# windows, and the accessibility bus that it types through.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, mecab-ipadic-utf8, fonts-noto-cjk, at-spi2-core")
include(CPack)
