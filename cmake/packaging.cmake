# Packages of the installed tree: `cpack --config build/CPackConfig.cmake` (or
# `cmake --build build --target package`) makes korvane-addons_VERSION_ARCH.deb, which installs
# under /usr, and korvane-addons-VERSION-Linux.tar.gz, the same tree to unpack anywhere.
set(CPACK_PACKAGE_NAME "korvane-addons")
set(CPACK_PACKAGE_VENDOR "the Korvane add-on tools authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "library tools, plug-ins and a stand-in host for the CAD program Korvane")
set(CPACK_PACKAGE_DESCRIPTION
    "sldlibadd and blklibadd append slides and drawings to the libraries of the CAD host\n"
    "Korvane; slbtool lists, extracts, edits, checks and draws them. The plug-ins umlkit,\n"
    "samplecmds and libmenus add drafting commands and tool menus to the host, and hostsim\n"
    "runs plug-ins outside it from an answers script. The package also holds the host\n"
    "interface headers, the libraries and the CMake and pkg-config files to build plug-ins.")
string(REPLACE "\n" " " CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the Korvane add-on tools authors")
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
# The append tools run gzip, cp and mv; dpkg-shlibdeps adds the shared libraries the programs
# link (libc, libstdc++, zlib, and cairo, fontconfig and libpng for slbtool's PNG pictures).
# Without it, those are named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gzip, coreutils")
find_program(KORVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KORVANE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libc6, libgcc-s1, libstdc++6, zlib1g")
  if(KORVANE_HAVE_PNG)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libcairo2, libfontconfig1, libpng16-16")
  endif()
endif()

include(CPack)
