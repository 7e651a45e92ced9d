# What `cmake --install` lays out, and the Debian package CPack makes of it.
#
#   bin/quillon                              the program; from a terminal it
#                                            works in the current directory
#   bin/quillon-cli                          the same without a window
#   share/man/man1/quillon-cli.1             its manual page
#   libexec/quillon/quillon-launcher         what the desktop entry starts: runs
#                                            the program in the user's data
#                                            directory (packaging/quillon-launcher.in)
#   share/quillon/Quillon.ico                the icon the launcher copies there
#   share/applications/quillon.desktop
#   share/icons/hicolor/NxN/apps/quillon.png
#   share/metainfo/example.varnock.Quillon.metainfo.xml
#   share/doc/quillon/copyright              the MIT licence
include(GNUInstallDirs)

install(TARGETS quillon quillon-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
  set(quillon_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)

  install(FILES ${PROJECT_SOURCE_DIR}/resources/Quillon.ico
    DESTINATION ${CMAKE_INSTALL_DATADIR}/quillon)
  install(FILES ${quillon_packaging_dir}/quillon-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/hicolor/${size}x${size}/apps/quillon.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${quillon_packaging_dir}/example.varnock.Quillon.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # Debian's place and name for a package's licence.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillon RENAME copyright)

  # The launcher and the desktop entry hold absolute paths, so they are
  # filled in when installing, once the prefix is final.
  install(CODE "
    set(QUILLON_PACKAGING_DIR [[${quillon_packaging_dir}]])
    set(QUILLON_GENERATED_DIR [[${CMAKE_CURRENT_BINARY_DIR}/packaging]])
    set(QUILLON_BINDIR [[${CMAKE_INSTALL_BINDIR}]])
    set(QUILLON_LIBEXECDIR [[${CMAKE_INSTALL_LIBEXECDIR}]])
    set(QUILLON_DATADIR [[${CMAKE_INSTALL_DATADIR}]])
  ")
  install(SCRIPT ${quillon_packaging_dir}/install-launcher.cmake)
endif()

# The Debian package: `cpack -G DEB` in the build directory.
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VENDOR Varnock)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop tool to exercise TCP connections and UDP by hand")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.varnock.example/")
set(CPACK_PACKAGE_CONTACT Varnock)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME quillon-${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
# CPack's DEB generator stages the files through DESTDIR, so the prefix the
# launcher and the desktop entry are filled in with is this one, not the
# staging tree.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER Varnock)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.varnock.example/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary above this as the Description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quillon is a small desktop tool for trying out TCP/IP links by hand. It is
either a TCP server on one of this host's addresses, one client at a time,
or a TCP client that retries once a second until the server answers; or a
UDP server or client that keeps every datagram whole and tells how many
datagrams the system dropped.

It sends the message box once or once a second, sends the messages of a
file in order (quoted text, decimal or 0x hexadecimal bytes), collects what
the client receives and saves it. Every event goes as a time-stamped line
into a log window, and every block received is appended with date and time
to log_messages.txt, which the desktop launcher keeps in
~/.local/share/quillon.

quillon-cli runs the same engine without a window, for test rigs and CI:
a stand-in device answering by reply rules, a smoke test that sends a
message and checks the answer, or a capture saved to a file.")

if(CMAKE_HOST_UNIX AND EXISTS /usr/bin/dpkg)
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR TGZ)
endif()

include(CPack)
