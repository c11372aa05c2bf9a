# What an install puts where, and the Debian package made of it.
include(GNUInstallDirs)

set(KW_APP_ID "org.kryptwalk.kryptwalk" CACHE STRING "The desktop's reverse-DNS id of the game")
set(KW_HOMEPAGE "https://kryptwalk.example.org" CACHE STRING "The game's home page")
set(KW_RELEASE_DATE "2026-12-24" CACHE STRING "The date of this version")

set(_desktop ${CMAKE_BINARY_DIR}/desktop)
configure_file(${CMAKE_SOURCE_DIR}/assets/desktop/kryptwalk.desktop.in
               ${_desktop}/${KW_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/assets/desktop/kryptwalk.metainfo.xml.in
               ${_desktop}/${KW_APP_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/docs/kryptwalk.6.in ${_desktop}/kryptwalk.6 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/docs/kwquest.6.in ${_desktop}/kwquest.6 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/changelog.in ${_desktop}/changelog @ONLY)
# Manual pages and the changelog go compressed, as Debian keeps them.
set(_compressed)
foreach(file kryptwalk.6 kwquest.6 changelog)
  add_custom_command(OUTPUT ${_desktop}/${file}.gz
    COMMAND gzip -9nc ${_desktop}/${file} > ${_desktop}/${file}.gz
    DEPENDS ${_desktop}/${file} VERBATIM)
  list(APPEND _compressed ${_desktop}/${file}.gz)
endforeach()
add_custom_target(kw_install_files ALL DEPENDS ${_compressed})

install(TARGETS kryptwalk kwquest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${KW_GAME_DIR}/GRAPHICS ${KW_GAME_DIR}/SOUND ${KW_GAME_DIR}/QUESTS
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kryptwalk)
install(FILES ${_desktop}/${KW_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_desktop}/${KW_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_desktop}/kryptwalk.6.gz ${_desktop}/kwquest.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/kryptwalk.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${KW_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/cmake/copyright ${_desktop}/changelog.gz ${KW_MANUAL_HTML}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kryptwalk)

# The Debian package: ./kw package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kryptwalk)
set(CPACK_PACKAGE_VENDOR "The Kryptwalk team")
set(CPACK_PACKAGE_CONTACT "The Kryptwalk team <team@kryptwalk.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn-based dungeon board game with a quest editor")
set(CPACK_PACKAGE_DESCRIPTION "Kryptwalk leads one to four heroes across a board of 26 by 19 cells,
through red and blue doors, past traps and secret passages, fighting the
monsters the computer moves and spending their gold in three shops.
Quests are plain text files, and the built-in editor paints floors,
doors and figures with keyboard and mouse. It began as a DOS program and
plays exactly as it did, in a window with crisp scaling, with its own
pictures, font, sounds and ten quests.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KW_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
# Debian keeps games' programs in /usr/games; an install of its own keeps them in bin/.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebianGames.cmake)
include(CPack)
