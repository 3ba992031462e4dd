# Installing the program and packing it as a Debian package (`cmake --build build
# --target deb`, or cpack -G DEB in the build folder once it is built). Names and versions come from the version record, ui/version.cmake. The desktop
# entry, metainfo and icons install from ui/desktop; the manual page, the copyright file
# and the package's changelog are made here from ui/package.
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
set(HALVEX_DEBIAN_VERSION ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(CPACK_PACKAGE_CONTACT ${HALVEX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${HALVEX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland platform, so that the window runs on a Wayland desktop as a client of its
# own rather than through the X11 compatibility server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)

# A date (YYYY-MM-DD) as a Debian changelog gives it: "Thu, 17 Dec 2026 00:00:00 +0000".
function(halvex_changelog_date date out)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "not a date of the form YYYY-MM-DD: ${date}")
  endif()
  set(day_text ${CMAKE_MATCH_3})
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  # Days since 1970-01-01 in the Gregorian calendar, counting years from March so that
  # the leap day comes last; 1970-01-01 was a Thursday.
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ((${month} + 9) % 12) + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR weekday "(${days} + 4) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  math(EXPR month_index "${CMAKE_MATCH_2} - 1")
  list(GET months ${month_index} month_name)
  string(SUBSTRING "${date}" 0 4 year_text)
  set(${out} "${weekday_name}, ${day_text} ${month_name} ${year_text} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# What Debian asks of every package beside the program: a manual page for it, the
# copyright file and the changelog, compressed the way it expects (gzip -9, without the
# name and time stamp that would make two builds differ).
find_program(HALVEX_GZIP gzip REQUIRED)
halvex_changelog_date(${HALVEX_RELEASE_DATE} HALVEX_CHANGELOG_DATE)
string(SUBSTRING ${HALVEX_RELEASE_DATE} 0 4 HALVEX_COPYRIGHT_YEAR)
string(TOUPPER ${HALVEX_ORIGINAL_FILENAME} HALVEX_MAN_TITLE)
set(package_folder ${PROJECT_BINARY_DIR}/package)
configure_file(${PROJECT_SOURCE_DIR}/ui/package/HalvexTerm.1.in ${package_folder}/${HALVEX_ORIGINAL_FILENAME}.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/ui/package/changelog.in ${package_folder}/changelog.Debian @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/ui/package/copyright.in ${package_folder}/copyright @ONLY)
set(compressed)
foreach(file ${HALVEX_ORIGINAL_FILENAME}.1 changelog.Debian)
  add_custom_command(
    OUTPUT ${package_folder}/${file}.gz
    COMMAND ${HALVEX_GZIP} -9nkf ${package_folder}/${file}
    DEPENDS ${package_folder}/${file}
    COMMENT "Compressing ${file}"
    VERBATIM)
  list(APPEND compressed ${package_folder}/${file}.gz)
endforeach()
add_custom_target(halvex-package-docs ALL DEPENDS ${compressed})

set(HALVEX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
install(FILES ${package_folder}/${HALVEX_ORIGINAL_FILENAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${package_folder}/copyright ${package_folder}/changelog.Debian.gz DESTINATION ${HALVEX_DOC_DIR})
# What lintian may not hold against this package, each with its reason.
install(FILES ${PROJECT_SOURCE_DIR}/ui/package/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME})

include(CPack)

# The package holds the program, its icons and its documents, and no test: installing
# (and so packing) builds nothing more, and the deb target builds just those three and
# packs them, in a fraction of the time the whole build takes.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(deb
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  USES_TERMINAL
  VERBATIM)
add_dependencies(deb HalvexTerm halvex-desktop-icons halvex-package-docs)
