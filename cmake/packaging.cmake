# Installing the programs (the window with its desktop entry and icon, and tarnwick-cli) and
# building the Debian package: `cmake --install BUILD` and `cpack --config BUILD/CPackConfig.cmake`.
include(GNUInstallDirs)

install(TARGETS tarnwick-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(TARGET tarnwick)
  install(TARGETS tarnwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tarnwick.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The icon is drawn by packaging/icons/make_icons.py, one file per hicolor size.
  foreach(size IN ITEMS 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/tarnwick-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME tarnwick.png)
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarnwick")
set(CPACK_PACKAGE_CONTACT "Tarnwick maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turns BMP pictures into hex data files for small displays")
set(CPACK_PACKAGE_DESCRIPTION [=[
Tarnwick shows a BMP picture (1, 4 or 24 bits per pixel), converts it to
black and white or 16 colours, and saves it as a text file of hex data
words, one line per pixel row, or as a BMP file. tarnwick-cli does the
same from the command line, for build scripts and batches.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)

# dpkg-shlibdeps names the libraries' packages as the machine that builds the package knows them
# (Qt's package names change between Debian releases). The platform plugins are loaded at run
# time, so no library dependency reveals them: the window needs them to open at all.
find_program(TARNWICK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARNWICK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(TARGET tarnwick)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  endif()
elseif(TARGET tarnwick)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6widgets6, libqt6gui6, libqt6core6, qt6-qpa-plugins, libstdc++6, libgcc-s1, libc6")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libstdc++6, libgcc-s1, libc6")
endif()

include(CPack)
