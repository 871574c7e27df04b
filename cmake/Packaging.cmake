# The Debian package (cpack -G DEB in the build folder): the installation folder under
# KVALTOR_PACKAGE_FOLDER (/opt/kvaltor), marked shared, and the menu entry and icon under /usr.
# Runtime dependencies come from dpkg-shlibdeps, plus what the program needs without linking it.

set(KVALTOR_PACKAGE_MAINTAINER "Kvaltor maintainers <kvaltor@localhost>" CACHE STRING
    "The Maintainer field of the Debian package: \"Name <address>\"")

set(CPACK_PACKAGE_NAME kvaltor)
set(CPACK_PACKAGE_VENDOR "Kvaltor")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ordering client for the customers of a wholesale distributor")
set(CPACK_PACKAGE_DESCRIPTION
    "Kvaltor (КВОРД-Сервис) shows the distributor's price list, puts an order together, mails it\n"
    "to the distributor, exports it to a spreadsheet and refreshes the price list from the\n"
    "distributor's web server. Each user works in a folder of their own, ~/.local/share/Kvaltor,\n"
    "laid out from the distributor's files in ${KVALTOR_PACKAGE_FOLDER}.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "${KVALTOR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_STRIP_FILES ON)

# Each part goes to its own place: the program's folder (the default part with the shared mark)
# and the menu entry under /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};Kvaltor;Unspecified;${KVALTOR_PACKAGE_FOLDER}"
    "${CMAKE_BINARY_DIR};Kvaltor;Shared;${KVALTOR_PACKAGE_FOLDER}"
    "${CMAKE_BINARY_DIR};Kvaltor;Desktop;/usr")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KVALTOR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's window system plugins are loaded, not linked, and without them no window opens. libcurl is
# loaded at the first transfer (src/net/CurlLibrary.cpp), so dpkg-shlibdeps does not see it; the
# program sets options that came with libcurl 7.85 (CURLOPT_PROTOCOLS_STR). libxlsxwriter is
# loaded at the first Excel export (src/order/XlsxWriterLibrary.cpp) the same way; the program
# hands it lxw_workbook_options as laid out by the headers of 1.1.4, which it is built against.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libcurl4 (>= 7.85.0), libxlsxwriter4 (>= 1.1.4)")
# The Calc export drives LibreOffice Calc; the Excel export and the website open in the
# desktop's programs; the UI text wants a font with Cyrillic; the system's reasons in error
# texts (a file that cannot be opened, a full disk) come in Russian with Qt's and the C
# library's translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libreoffice-calc, xdg-utils, fonts-dejavu-core, qt6-translations-l10n, libc-l10n")

include(CPack)
