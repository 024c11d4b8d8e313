# Packages of the installed tree: `cmake --build BUILD --target package` (or
# `cpack --config BUILD/CPackConfig.cmake`) makes, in BUILD/packages/,
#   korvane-addons_VERSION_ARCH.deb         the programs, plug-ins and block libraries
#   korvane-addons-dev_VERSION_ARCH.deb     headers, static libraries, the CMake and pkg-config
#                                           files, the section 3 page and the example plug-in
#   korvane-addons-dbgsym_VERSION_ARCH.deb  the debug information of the first one
#   korvane-addons-VERSION-ARCH.tar.gz      the whole tree, to unpack anywhere
# The .deb files install under /usr and are made only when the build is configured with
# -DCMAKE_INSTALL_PREFIX=/usr, so that the libraries lie in the multiarch folder that
# GNUInstallDirs chose for that prefix. Everything packaged is stripped (CPACK_STRIP_FILES;
# see the stripping rules in cmake/install.cmake).
set(CPACK_PACKAGE_NAME "korvane-addons")
set(CPACK_PACKAGE_VENDOR "the Korvane add-on tools authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KORVANE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

# The architecture in Debian's words (amd64, arm64, ...), for the .deb and the .tar.gz alike.
find_program(KORVANE_DPKG dpkg)
if(KORVANE_DPKG)
  execute_process(COMMAND ${KORVANE_DPKG} --print-architecture
    OUTPUT_VARIABLE korvane_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(korvane_arch amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(korvane_arch arm64)
else()
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" korvane_arch)
endif()
set(CPACK_SYSTEM_NAME ${korvane_arch})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${korvane_arch})

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(CPACK_GENERATOR "DEB;TGZ")
else()
  set(CPACK_GENERATOR "TGZ")
  message(STATUS "The .deb packages are made by a build configured with "
    "-DCMAKE_INSTALL_PREFIX=/usr; this one (${CMAKE_INSTALL_PREFIX}) makes the .tar.gz alone")
endif()

# One .deb a component. The .tar.gz holds the programs and the development files, without the
# debug information (cmake/KorvaneCPackOptions.cmake).
set(CPACK_COMPONENTS_ALL programs dev dbgsym)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/KorvaneCPackOptions.cmake)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")

# Descriptions: the first line is the synopsis, the lines below it the extended description
# (CPack indents them as Debian's control files want), under 80 characters each. No
# CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put it in front of each one as a second
# synopsis. No semicolons either: CPack takes the text as a list.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME "korvane-addons")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "library tools and plug-ins for the CAD host Korvane
sldlibadd and blklibadd append slides and drawings to the member libraries of
the CAD host Korvane, and slbtool lists, extracts, edits, checks and draws
them.

The plug-ins umlkit, samplecmds and libmenus add drafting commands and tool
menus to the host, and come with the block libraries that their menus browse.

hostsim, a stand-in host, runs plug-ins outside Korvane from an answers script
or in a browser.")
# dpkg-shlibdeps names the shared libraries the programs link (libc, libstdc++, zlib, and
# cairo, fontconfig and libpng for slbtool's PNG pictures). gzip, cp and mv, which the append
# tools run, are in Essential packages and named by nobody.
find_program(KORVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KORVANE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, zlib1g")
  if(KORVANE_HAVE_PNG)
    string(APPEND CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS ", libcairo2, libfontconfig1, libpng16-16")
  endif()
endif()

set(CPACK_DEBIAN_DEV_PACKAGE_NAME "korvane-addons-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION "libdevel")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "korvane-addons (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "plug-in kit for the CAD host Korvane
The headers of the host interface of Korvane, the static libraries of the
tool-menu procedure, the support functions and the buffered files, and the
CMake package and pkg-config file to build plug-ins and programs against
them, with the manual page of the host interface and an example plug-in that
is tested in the stand-in host hostsim against a golden drawing.")

set(CPACK_DEBIAN_DBGSYM_PACKAGE_NAME "korvane-addons-dbgsym")
set(CPACK_DEBIAN_DBGSYM_PACKAGE_SECTION "debug")
set(CPACK_DEBIAN_DBGSYM_PACKAGE_DEPENDS "korvane-addons (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DBGSYM_DESCRIPTION "debug symbols for korvane-addons
The debug information of the programs and plug-ins of korvane-addons, in
the files under /usr/lib/debug/.build-id where debuggers look for them.")

include(CPack)
