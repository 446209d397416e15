# The packages of the desktop program (cpack, from the build folder):
# - a self-extracting installer (STGZ) that a user runs without root, for example
#     sh Palomarix-1.1.0-Linux.sh --prefix=$HOME/.local --exclude-subdir --skip-license
# - a .deb for the whole system (dpkg -i, or apt install ./palomarix_1.1.0_amd64.deb).
# Both hold the "desktop" component only: the program, palomarix-convert, the skin, the icon and
# the desktop entry; nothing of the service or the tests.
set(CPACK_PACKAGE_NAME "Palomarix")
set(CPACK_PACKAGE_VENDOR "Palomarix")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Batch converter for HEIC/HEIF photos (JPEG, PNG, BMP)")
set(CPACK_PACKAGE_CONTACT "Palomarix developers <dev@palomarix.example>")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/packaging/LICENSE.txt")
set(CPACK_GENERATOR "STGZ;DEB")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};desktop;/")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME "palomarix")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://palomarix.example")
# The libraries come from dpkg-shlibdeps; what the program needs beside them is named here: the
# Qt platform plugins, a CJK font for its Chinese texts and the desktop's opener.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wqy-microhei, xdg-utils")

include(CPack)
