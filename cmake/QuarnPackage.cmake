# The packages CPack makes of the installed files: a .deb on Linux
# (`cpack -G DEB`), a zip of quarn.exe and its texts from the Windows build
# (`cpack -G ZIP`). The version is the project's.
set(QUARN_PACKAGE_CONTACT "Quarn maintainers <maintainers@quarn.dev>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME quarn)
set(CPACK_PACKAGE_VENDOR Quarn)
set(CPACK_PACKAGE_CONTACT ${QUARN_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Command-line client of Quarn, a self-hostable platform for containerised web apps")
set(CPACK_PACKAGE_DESCRIPTION
    "quarn logs in to a Quarn installation, deploys an app from its source folder, and operates and administers apps, organisations, tokens and servers.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://${QUARN_DOCS_HOST}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME quarn-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION admin)
  # dpkg-shlibdeps finds what the program links; libcurl it loads at run
  # time (7.85 has every option it sets), so that one is declared.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
  # quarn deploy builds and tags images with them.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "docker.io, git")
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/QuarnDebianLayout.cmake)
endif()

include(CPack)
