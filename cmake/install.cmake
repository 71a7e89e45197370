# What `cmake --install` puts in place, and the Debian package `make package`
# builds from it. Other install rules (the frontend modules) sit beside these
# in their own folders; all of them go into the package.
include(GNUInstallDirs)

install(TARGETS cardioid RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The release: its version, and its date as the manual page and the Debian
# changelog write it.
set(CARDIOID_VERSION ${PROJECT_VERSION})
set(CARDIOID_DEB_VERSION ${PROJECT_VERSION}-1)
set(CARDIOID_DATE 2026-12-25)
set(CARDIOID_RELEASE_DATE "Fri, 25 Dec 2026 12:00:00 +0000")

# The manual page and the Debian changelog, filled in and compressed as
# Debian keeps them (gzip -n: no name or time stamp, the same bytes each build).
find_program(GZIP gzip REQUIRED)
function(cardioid_gzipped template name)
  configure_file(${template} ${CMAKE_BINARY_DIR}/${name} @ONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${name}.gz
    COMMAND ${GZIP} -9nc ${CMAKE_BINARY_DIR}/${name} > ${CMAKE_BINARY_DIR}/${name}.gz
    DEPENDS ${CMAKE_BINARY_DIR}/${name})
  add_custom_target(${name}_gz ALL DEPENDS ${CMAKE_BINARY_DIR}/${name}.gz)
endfunction()
cardioid_gzipped(${CMAKE_SOURCE_DIR}/docs/cardioid.1.in cardioid.1)
cardioid_gzipped(${CMAKE_SOURCE_DIR}/data/debian/changelog.in changelog.Debian)

install(FILES ${CMAKE_BINARY_DIR}/cardioid.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/data/cardioid.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The README with the documents and pictures it links, where its links
# find them; the licence as Debian's copyright file.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/data/debian/copyright
              ${CMAKE_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The package is not uploaded to Debian, so its first changelog entry closes
# no bug asking for it.
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME cardioid)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.txt" PATTERN "*.ans")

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
# dpkg-shlibdeps finds them, and a console font the window and {png} draw the
# text screen with: GNU Unifont's, whose package asks nothing on install,
# unless one of the VGA fonts the program prefers is there.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cardioid)
set(CPACK_PACKAGE_VENDOR Cardioid)
set(CPACK_PACKAGE_CONTACT "Cardioid developers <cardioid@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mandelbrot set explorer in the manner of a 1980s PC program")
set(CPACK_PACKAGE_DESCRIPTION
    "Cardioid re-creates an interactive explorer of the Mandelbrot set as a PC
of the 1980s ran it: a coloured 80 x 25 text menu, work files holding a
region and its run-length coded picture, Generate in 80-bit extended
precision with the picture growing column by column, two colour methods
through an editable 16-slot colour map, a zoom box, and three emulated
graphics adapters at 640 x 200.
.
It runs in a window, in a terminal (over SSH too) and headless from key
scripts, and its command-line verbs export pictures as PNG, render regions
at any size and bring a place back from an image.")
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "psf-unifont | console-data | console-setup-linux")
# The frontend modules in lib/cardioid are the program's own, loaded by path,
# not libraries for ldconfig: naming postinst and postrm here, with no such
# files, keeps CPack from writing the ldconfig scripts it writes for any
# shared object under lib.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/no-ldconfig/postinst
                                       ${CMAKE_BINARY_DIR}/no-ldconfig/postrm)
set(CPACK_STRIP_FILES ON)
include(CPack)
