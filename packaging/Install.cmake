# VORDELK installed like a game: the install rules (cmake --install, with --prefix and DESTDIR),
# the desktop entry, AppStream metadata, icons, manual page and the Debian package (cpack -G DEB).
# Included by the top CMakeLists.txt after the game's targets; every destination is relative to
# the prefix, and the game finds its data from where it was installed (scene/AssetRoot).
include(GNUInstallDirs)

# The executable under games/: Debian's place for games (/usr/games, on every player's PATH),
# the data under share/games/vordelk/ beside the other games' data.
set(VORDELK_INSTALL_GAMESDIR games CACHE STRING "Where vordelk is installed, relative to the prefix")
set(VORDELK_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/games/vordelk CACHE STRING
  "Where the game's data and shaders are installed, relative to the prefix")
foreach(folder VORDELK_INSTALL_GAMESDIR VORDELK_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${${folder}}")
    message(FATAL_ERROR "${folder} must be relative to the install prefix, so that a moved install still runs")
  endif()
endforeach()
# The AppStream id and the home page its screenshots are found under (to be changed together
# once the game has a public page).
set(VORDELK_APP_ID example.vordelk.vordelk)
set(VORDELK_HOMEPAGE https://vordelk.example/)

# The game finds the installed data from its own folder through this relative path; --version
# prints the project's version. Each reaches only the one file that reads it.
file(RELATIVE_PATH VORDELK_INSTALLED_ASSETS /prefix/${VORDELK_INSTALL_GAMESDIR} /prefix/${VORDELK_INSTALL_DATADIR})
set_source_files_properties(${CMAKE_SOURCE_DIR}/VORDELK/scene/AssetRoot.cpp PROPERTIES
  COMPILE_DEFINITIONS VORDELK_INSTALLED_ASSETS="${VORDELK_INSTALLED_ASSETS}")
set_source_files_properties(${CMAKE_SOURCE_DIR}/VORDELK/app/Startup.cpp PROPERTIES
  COMPILE_DEFINITIONS VORDELK_VERSION="${PROJECT_VERSION}")

# Folders made by the install are readable by everyone, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# ---- files made at build time: the manual page and the changelog, compressed as Debian wants
# (gzip -9 without a time stamp, so the same bytes every build), and the metadata with the version ----
set(VORDELK_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/packaging/vordelk.6.in ${VORDELK_PACKAGING_DIR}/vordelk.6 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/vordelk.metainfo.xml.in
  ${VORDELK_PACKAGING_DIR}/${VORDELK_APP_ID}.metainfo.xml @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
set(VORDELK_COMPRESSED ${VORDELK_PACKAGING_DIR}/vordelk.6.gz ${VORDELK_PACKAGING_DIR}/changelog.gz)
add_custom_command(OUTPUT ${VORDELK_COMPRESSED}
  COMMAND sh -c "'${GZIP_PROGRAM}' -9n -c '${VORDELK_PACKAGING_DIR}/vordelk.6' > '${VORDELK_PACKAGING_DIR}/vordelk.6.gz'"
  COMMAND sh -c "'${GZIP_PROGRAM}' -9n -c '${CMAKE_SOURCE_DIR}/packaging/changelog' > '${VORDELK_PACKAGING_DIR}/changelog.gz'"
  DEPENDS ${VORDELK_PACKAGING_DIR}/vordelk.6 ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(packaging_files ALL DEPENDS ${VORDELK_COMPRESSED})
# Made with the game, so that an install right after building only the game (./play) finds them.
add_dependencies(vordelk packaging_files)

# ---- the install ----
install(TARGETS vordelk RUNTIME DESTINATION ${VORDELK_INSTALL_GAMESDIR})
# The data under the same names the game opens them by: data/ and VORDELK/shaders/ side by side.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${VORDELK_INSTALL_DATADIR}/data
  PATTERN "*.part*" EXCLUDE)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/VORDELK/shaders/ DESTINATION ${VORDELK_INSTALL_DATADIR}/VORDELK/shaders)
# The icons our asset generator drew into the build folder, one per hicolor size.
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${VORDELK_PACKAGING_DIR}/${VORDELK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VORDELK_PACKAGING_DIR}/vordelk.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${VORDELK_PACKAGING_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vordelk)
# The desktop entry is written at install time, when the prefix is known (cmake --install
# --prefix): a games folder on the usual PATH starts the game by its name, any other by its
# installed path, so that a menu entry of an install under ~/.local starts it too.
install(CODE "
  set(games \"\${CMAKE_INSTALL_PREFIX}/${VORDELK_INSTALL_GAMESDIR}\")
  if(games STREQUAL \"/usr/games\" OR games STREQUAL \"/usr/local/games\")
    set(VORDELK_DESKTOP_EXEC vordelk)
  else()
    set(VORDELK_DESKTOP_EXEC \"\${games}/vordelk\")
  endif()
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/vordelk.desktop.in\"
    \"${VORDELK_PACKAGING_DIR}/install/${VORDELK_APP_ID}.desktop\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE
    FILES \"${VORDELK_PACKAGING_DIR}/install/${VORDELK_APP_ID}.desktop\")
")

# ---- the Debian package: cpack -G DEB in the build folder ----
set(CPACK_PACKAGE_NAME vordelk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The VORDELK developers")
set(CPACK_PACKAGE_CONTACT "VORDELK maintainers <maintainers@users.noreply.c-seed-d7e58d20.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "skunk's day of carrots and an eagle in a 3D world")
# The long description in lines of at most 80 characters, as Debian's tools show it.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "You are a skunk in a hilly world, and you have one day, sixty seconds from"
  "dawn to dusk, to eat ten carrots and get back into your cave before you"
  "starve. An eagle circles overhead and dives at you every 15 to 25 seconds:"
  "hide in a bush or in the cave, or spray it with a cloud of smoke, which costs"
  "three carrots."
  ""
  "A small real-time third-person game on OpenGL 3.3, with shadows, ambient"
  "occlusion, smoke and sound.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the game links, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
