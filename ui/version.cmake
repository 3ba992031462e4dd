# The program's identity and version record, in one place: the build, the program, the
# About box, the simulator and the desktop files all take it from here. The company name
# is also the configuration folder's name.
#
# The release's version, written once: the About box ("v1.2.2"), the metainfo's release
# and the Debian package's version (with its revision, in ui/packaging.cmake) show it as
# it is; the four-part record below adds the build within the release.
set(HALVEX_VERSION "1.2.2")
set(HALVEX_VERSION_BUILD 1)
set(HALVEX_FILE_VERSION "${HALVEX_VERSION}.${HALVEX_VERSION_BUILD}")
set(HALVEX_PRODUCT_VERSION "${HALVEX_FILE_VERSION}")
# The record's text form has always said build 0.
set(HALVEX_VERSION_STRING "${HALVEX_VERSION}.0")
set(HALVEX_SHORT_VERSION "${HALVEX_VERSION}")
set(HALVEX_COMPANY_NAME "Halvex Zorizerezer")
set(HALVEX_FILE_DESCRIPTION "Halvex Serial Terminal")
set(HALVEX_INTERNAL_NAME "HalvexTerm")
set(HALVEX_ORIGINAL_FILENAME "HalvexTerm")
set(HALVEX_PRODUCT_NAME "HalvexTerm")
set(HALVEX_APP_ID "org.halvexterm.HalvexTerm")
# Who answers for the package and the metainfo: the project's address, in the app id's
# domain.
set(HALVEX_MAINTAINER "HalvexTerm developers <halvexterm@halvexterm.org>")
set(HALVEX_PORTS_VARIABLE "HALVEXTERM_PORTS")
set(HALVEX_PORTS_FOLDER "ports")
set(HALVEX_COM_NUMBERS_FILE "com-numbers")
set(HALVEX_RELEASE_DATE "2026-12-17")
