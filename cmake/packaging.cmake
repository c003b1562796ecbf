# Installing the programs and building the Debian package: `cmake --install BUILD` and
# `cpack --config BUILD/CPackConfig.cmake`. tarnwick-cli, its manual page and bash completion, the
# copyright file, the changelog, the format document and the C decoder example are always
# installed; the window, its manual page, desktop entry, AppStream metadata and icons only when the
# window is built; Tarnwick Studio (the page in one file) and its desktop entry when it is built.
include(GNUInstallDirs)

# Debian's documentation folder is named after the package, not after the (capitalised) project.
set(TARNWICK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tarnwick)
set(TARNWICK_MAN1_DIR ${CMAKE_INSTALL_MANDIR}/man1)
set(TARNWICK_METAINFO_ID org.example.tarnwick)

# Manual pages and the changelog are installed compressed, as Debian wants them. gzip -n leaves
# out the name and time of the file, so the compressed bytes do not depend on when they were made.
find_program(TARNWICK_GZIP gzip REQUIRED)
set(TARNWICK_GZIP_DIR ${PROJECT_BINARY_DIR}/packaging)
set(TARNWICK_GZIPPED)
function(tarnwick_gzip source name)
  set(plain ${TARNWICK_GZIP_DIR}/${name})
  add_custom_command(OUTPUT ${plain}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNWICK_GZIP_DIR}
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
                     COMMAND ${TARNWICK_GZIP} -9nf ${plain}
                     DEPENDS ${source}
                     COMMENT "Compressing ${name}")
  list(APPEND TARNWICK_GZIPPED ${plain}.gz)
  set(TARNWICK_GZIPPED ${TARNWICK_GZIPPED} PARENT_SCOPE)
endfunction()

tarnwick_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog changelog)
tarnwick_gzip(${PROJECT_SOURCE_DIR}/packaging/man/tarnwick-cli.1 tarnwick-cli.1)
if(TARGET tarnwick)
  tarnwick_gzip(${PROJECT_SOURCE_DIR}/packaging/man/tarnwick.1 tarnwick.1)
endif()
add_custom_target(tarnwick_gzipped_docs ALL DEPENDS ${TARNWICK_GZIPPED})

install(TARGETS tarnwick-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TARNWICK_GZIP_DIR}/tarnwick-cli.1.gz DESTINATION ${TARNWICK_MAN1_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/tarnwick-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${TARNWICK_GZIP_DIR}/changelog.gz
        DESTINATION ${TARNWICK_DOC_DIR})
# The documents keep the source tree's layout (docs/, examples/ side by side), so their relative
# links and the names they use hold as installed, with no rewritten copy to keep in step.
install(FILES ${PROJECT_SOURCE_DIR}/docs/hex-format.md ${PROJECT_SOURCE_DIR}/docs/displays.md
        DESTINATION ${TARNWICK_DOC_DIR}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/examples/README.md ${PROJECT_SOURCE_DIR}/examples/hexdata.h
              ${PROJECT_SOURCE_DIR}/examples/hexdata.c ${PROJECT_SOURCE_DIR}/examples/hexdecode.c
              ${PROJECT_SOURCE_DIR}/examples/mono_10x2.txt
        DESTINATION ${TARNWICK_DOC_DIR}/examples)

if(TARGET tarnwick)
  install(TARGETS tarnwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${TARNWICK_GZIP_DIR}/tarnwick.1.gz DESTINATION ${TARNWICK_MAN1_DIR})
  # The desktop entry keeps the program's own name: without a desktop file name set by the
  # program, Wayland compositors match the window to "tarnwick.desktop". The metadata names it
  # as its launchable.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tarnwick.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${TARNWICK_METAINFO_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # The icon is drawn by packaging/icons/make_icons.py, one file per hicolor size.
  foreach(size IN ITEMS 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/tarnwick-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME tarnwick.png)
  endforeach()
endif()

# Tarnwick Studio: the page on the core in WebAssembly, in one file that the desktop entry opens in
# the default browser. The native build cannot make it (scripts/web.sh build does, with emscripten),
# so whether it is there is asked when installing, not when configuring: a page built after CMake
# ran still goes into the package. Without the window the icons come with it.
set(TARNWICK_STUDIO_HTML ${PROJECT_SOURCE_DIR}/build-web/tarnwick-studio.html CACHE FILEPATH
    "Tarnwick Studio in one file (scripts/web.sh build), installed when it exists")
set(TARNWICK_STUDIO_ICONS)
if(NOT TARGET tarnwick)
  set(TARNWICK_STUDIO_ICONS 16 24 32 48 64 128 256)
endif()
install(CODE "
  set(studio \"${TARNWICK_STUDIO_HTML}\")
  if(EXISTS \"\${studio}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/tarnwick\" TYPE FILE
         RENAME tarnwick-studio.html FILES \"\${studio}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE
         FILES \"${PROJECT_SOURCE_DIR}/packaging/tarnwick-studio.desktop\")
    foreach(size IN ITEMS ${TARNWICK_STUDIO_ICONS})
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/icons/hicolor/\${size}x\${size}/apps\"
           TYPE FILE RENAME tarnwick.png FILES \"${PROJECT_SOURCE_DIR}/packaging/icons/tarnwick-\${size}.png\")
    endforeach()
  else()
    message(STATUS \"Tarnwick Studio is not installed: \${studio} is not there (scripts/web.sh build makes it)\")
  endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tarnwick developers")
set(CPACK_PACKAGE_CONTACT "Tarnwick maintainers <maintainers@tarnwick.example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarnwick.example.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turns BMP pictures into hex data files for small displays")
set(CPACK_PACKAGE_DESCRIPTION [=[
Tarnwick shows a BMP, PNG, JPEG or GIF picture, converts it to
black and white or 16 colours, and saves it as a text file of hex data
words, one line per pixel row, or as a BMP file. tarnwick-cli does the
same from the command line, for build scripts and batches, and turns a
hex data file back into a BMP picture.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Tarnwick Studio's desktop entry opens the page with xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

# dpkg-shlibdeps names the libraries' packages as the machine that builds the package knows them
# (Qt's package names change between Debian releases); the picture readers' libraries (libspng,
# libjpeg-turbo, giflib) come in through it like Qt's. The platform plugins are loaded at run
# time, so no library dependency reveals them: the window needs them to open at all.
find_program(TARNWICK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARNWICK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(TARGET tarnwick)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  endif()
elseif(TARGET tarnwick)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6widgets6, libqt6gui6, libqt6core6, qt6-qpa-plugins, libspng0, libjpeg62-turbo, libgif7, libstdc++6, libgcc-s1, libc6")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libspng0, libjpeg62-turbo, libgif7, libstdc++6, libgcc-s1, libc6")
endif()

include(CPack)
