# What `cmake --install` puts in place, and the Debian package `make package`
# builds from it. Other install rules (the frontend modules) sit beside these
# in their own folders; all of them go into the package.
include(GNUInstallDirs)

install(TARGETS cardioid RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CARDIOID_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_SOURCE_DIR}/docs/cardioid.1 ${CMAKE_BINARY_DIR}/cardioid.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/cardioid.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/data/cardioid.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The icon the desktop entry names (Icon=cardioid), a 256 x 256 PNG drawn by the
# program itself: installed when the file is there at install time, so it may
# be a file of the source tree or one a build step makes. By default the
# build renders it: the whole set, in the program's own colours.
set(CARDIOID_ICON ${CMAKE_BINARY_DIR}/cardioid.png
    CACHE FILEPATH "The 256 x 256 PNG installed as the cardioid icon")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/cardioid.png
  COMMAND cardioid render -0.75,0,2.6 --size 256x256 --quiet -o ${CMAKE_BINARY_DIR}/cardioid.png
  DEPENDS cardioid
  COMMENT "Rendering the icon")
add_custom_target(cardioid_icon ALL DEPENDS ${CMAKE_BINARY_DIR}/cardioid.png)
install(FILES ${CARDIOID_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME cardioid.png OPTIONAL)

# Depends: the shared libraries the installed programs and modules use, as
# dpkg-shlibdeps finds them, and the console font the window and {png} draw
# the text screen with.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cardioid)
set(CPACK_PACKAGE_VENDOR Cardioid)
set(CPACK_PACKAGE_CONTACT "Cardioid developers <cardioid@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mandelbrot set explorer in the manner of a 1980s PC program")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS console-data)
set(CPACK_STRIP_FILES ON)
include(CPack)
