# Installing the program and packing it as a Debian package (cpack -G DEB in the build
# folder). Names and versions come from the version record, ui/version.cmake. The desktop
# entry, metainfo and icons install from ui/desktop.
include(GNUInstallDirs)

# An ordinary program: it runs with the rights of the user who starts it, who reaches the
# serial devices through the dialout group.
install(TARGETS HalvexTerm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_PACKAGE_NAME halvexterm)
set(CPACK_PACKAGE_VERSION ${HALVEX_VERSION})
set(CPACK_PACKAGE_VENDOR ${HALVEX_COMPANY_NAME})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${HALVEX_FILE_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION [=[
A desktop terminal for laboratory instruments, such as laser-diode drivers
and temperature controllers, that speak a line-based ASCII command language
over a serial port. It wakes the instrument, asks for its identity, shows
what it sends in a scrolling transcript, sends command lines and typed keys,
and follows USB adapters as they are plugged in and out.]=])
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${HALVEX_PRODUCT_NAME})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's revision of this release (1.2.2-1): a new one when only the packaging
# changes. It also heads the package's changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_CONTACT ${HALVEX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${HALVEX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland platform, so that the window runs on a Wayland desktop as a client of its
# own rather than through the X11 compatibility server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)

include(CPack)
