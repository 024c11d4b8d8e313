# Install rules: `cmake --install build --prefix P` lays out
#   P/bin/                          sldlibadd, blklibadd, slbtool, hostsim
#   P/lib/korvane/plugins/          umlkit.so, samplecmds.so, libmenus.so, samplemini.o, uml.slb,
#                                   umlboxes.dxl and the block libraries under libs/
#   P/include/korvane/              the host interface headers; support/ and bufio/ below it
#   P/LIBDIR/                       libkorvane_hostapi.a, libkorvane_support.a, libkorvane_bufio.a
#   P/LIBDIR/korvane/               korvane-slidepng.so, the PNG painter slbtool loads
#   P/LIBDIR/cmake/Korvane/         the package that find_package(Korvane) reads
#   P/LIBDIR/pkgconfig/             korvane-hostapi.pc
#   P/share/man/man1, man3/         the manual pages
#   P/share/doc/korvane-addons/     the documents, the licence, the examples
# uml.slb sits beside umlkit.so, so `hostsim --host-dir P/lib/korvane/plugins` finds the icon
# library that umlkit shows.
set(CMAKE_INSTALL_DOCDIR "share/doc/korvane-addons" CACHE PATH "documentation (DATAROOTDIR/doc/korvane-addons)")
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KORVANE_INSTALL_PLUGINDIR "lib/korvane/plugins" CACHE PATH
    "where the plug-ins, samplemini.o and uml.slb are installed, relative to the prefix")
set(KORVANE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Korvane")
set(KORVANE_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/korvane")

# The programs. hostsim is part of the package as Korvane::hostsim, so that a plug-in's own
# tests can run it.
install(TARGETS sldlibadd blklibadd slbtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS hostsim EXPORT KorvaneTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The plug-ins with the files they are delivered with.
install(TARGETS umlkit samplecmds libmenus LIBRARY DESTINATION ${KORVANE_INSTALL_PLUGINDIR})
install(FILES ${KORVANE_PLUGIN_DIR}/samplemini.o ${UML_SLB} DESTINATION ${KORVANE_INSTALL_PLUGINDIR})
# The block libraries that BLOCKLIB browses, each in its folder under the plug-ins'.
foreach(library ${KORVANE_BLOCK_LIBRARIES})
  get_filename_component(folder ${library} DIRECTORY)
  install(FILES ${KORVANE_PLUGIN_DIR}/${library}.dxl DESTINATION ${KORVANE_INSTALL_PLUGINDIR}/${folder})
endforeach()

# The libraries a plug-in or another program links, each with its headers in a folder of its
# own below include/korvane.
set_target_properties(korvane_hostapi PROPERTIES EXPORT_NAME hostapi)
set_target_properties(korvane_support PROPERTIES EXPORT_NAME support)
set_target_properties(korvane_bufio PROPERTIES EXPORT_NAME bufio)
install(TARGETS korvane_hostapi EXPORT KorvaneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${KORVANE_INSTALL_INCLUDEDIR})
install(FILES hostapi/korvane_c_exposed.h hostapi/korvane_tool_menu.h
        DESTINATION ${KORVANE_INSTALL_INCLUDEDIR})
foreach(library support bufio)
  install(TARGETS korvane_${library} EXPORT KorvaneTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          INCLUDES DESTINATION ${KORVANE_INSTALL_INCLUDEDIR}/${library})
  install(DIRECTORY ${library}/ DESTINATION ${KORVANE_INSTALL_INCLUDEDIR}/${library}
          FILES_MATCHING PATTERN "*.h")
endforeach()

# The CMake package: imported targets Korvane::hostapi, Korvane::support, Korvane::bufio and
# Korvane::hostsim, korvane_add_plugin() and korvane_add_hostsim_test().
install(EXPORT KorvaneTargets NAMESPACE Korvane:: DESTINATION ${KORVANE_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/KorvaneConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/KorvaneConfig.cmake
  INSTALL_DESTINATION ${KORVANE_INSTALL_CMAKEDIR}
  PATH_VARS KORVANE_INSTALL_PLUGINDIR KORVANE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KorvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/KorvaneConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/KorvaneConfigVersion.cmake
  cmake/KorvanePluginModule.cmake
  cmake/KorvaneHostsimTest.cmake
  DESTINATION ${KORVANE_INSTALL_CMAKEDIR})

# The pkg-config file finds its prefix from where it lies, so an unpacked .tar.gz works
# wherever it is unpacked. That needs the install folders relative to the prefix.
foreach(dir CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_BINDIR KORVANE_INSTALL_PLUGINDIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} is ${${dir}}: the installed package needs it relative to the prefix")
  endif()
endforeach()
file(RELATIVE_PATH korvane_pc_to_prefix "/p/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/p")
string(REGEX REPLACE "/$" "" korvane_pc_to_prefix "${korvane_pc_to_prefix}")
configure_file(cmake/korvane-hostapi.pc.in ${CMAKE_CURRENT_BINARY_DIR}/korvane-hostapi.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/korvane-hostapi.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Manual pages, documents and examples.
file(GLOB korvane_man1 CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.1)
file(GLOB korvane_man3 CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.3)
install(FILES ${korvane_man1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${korvane_man3} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} PATTERN man EXCLUDE PATTERN ".*" EXCLUDE)
install(DIRECTORY examples/plugin-hello DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
file(GLOB korvane_sample_data ${PROJECT_SOURCE_DIR}/examples/velisp-*
     ${PROJECT_SOURCE_DIR}/examples/*.dxs)
install(FILES examples/SOURCES.md ${korvane_sample_data} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
