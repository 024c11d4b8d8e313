# Install rules: `cmake --install build --prefix P` lays out
#   P/bin/                          sldlibadd, blklibadd, slbtool, hostsim
#   P/lib/korvane/plugins/          umlkit.so, samplecmds.so, libmenus.so, samplemini.o, uml.slb,
#                                   umlboxes.dxl and the block libraries under libs/
#   P/include/korvane/              the delivered headers (korvane_headers below)
#   P/LIBDIR/                       libkorvane_hostapi.a, libkorvane_support.a, libkorvane_bufio.a
#   P/LIBDIR/korvane/               korvane-slidepng.so, the PNG painter slbtool loads
#   P/LIBDIR/cmake/Korvane/         the package that find_package(Korvane) reads
#   P/LIBDIR/pkgconfig/             korvane-hostapi.pc
#   P/share/man/man1, man3/         the manual pages, compressed
#   P/share/doc/korvane-addons/     the documents, the licence, the changelog, the sample data
#   P/share/doc/korvane-addons-dev/ writing-a-plugin.md, support.md and the example plug-in
# LIBDIR is lib, or lib/<multiarch tuple> on Debian when the prefix is /usr (GNUInstallDirs).
# uml.slb sits beside umlkit.so, so `hostsim --host-dir P/lib/korvane/plugins` finds the icon
# library that umlkit shows.
#
# Every file belongs to one component, and each component is one Debian package
# (cmake/packaging.cmake): programs (korvane-addons), dev (korvane-addons-dev) and dbgsym
# (korvane-addons-dbgsym). `cmake --install --strip` strips the programs and plug-ins and puts
# their debug information in P/lib/debug/.build-id/, where gdb looks for it by build ID.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# A STRING, not a PATH: a relative -DKORVANE_INSTALL_PLUGINDIR=... stays relative to the prefix.
set(KORVANE_INSTALL_PLUGINDIR "lib/korvane/plugins" CACHE STRING
    "where the plug-ins, samplemini.o and uml.slb are installed, relative to the prefix")
set(KORVANE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Korvane")
set(KORVANE_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/korvane")
set(KORVANE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/korvane-addons")
set(KORVANE_INSTALL_DEVDOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/korvane-addons-dev")

# The installed package finds everything from where it lies, so an unpacked .tar.gz works
# wherever it is unpacked, and `cmake --install --prefix P` puts everything under P. That needs
# the install folders relative to the prefix.
foreach(dir CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_BINDIR
            CMAKE_INSTALL_MANDIR CMAKE_INSTALL_DATAROOTDIR KORVANE_INSTALL_PLUGINDIR
            KORVANE_INSTALL_MODULEDIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} is ${${dir}}: the installed package needs it relative to the prefix")
  endif()
endforeach()

# --- korvane-addons: the programs and plug-ins ------------------------------------------------
# hostsim is part of the CMake package as Korvane::hostsim, so that a plug-in's own tests can
# run it.
install(TARGETS sldlibadd blklibadd slbtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT programs)
install(TARGETS hostsim EXPORT KorvaneTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT programs)
install(TARGETS umlkit samplecmds libmenus LIBRARY DESTINATION ${KORVANE_INSTALL_PLUGINDIR}
        COMPONENT programs)
install(FILES ${KORVANE_PLUGIN_DIR}/samplemini.o ${UML_SLB} DESTINATION ${KORVANE_INSTALL_PLUGINDIR}
        COMPONENT programs)
# The block libraries that BLOCKLIB browses, each in its folder under the plug-ins'.
foreach(library ${KORVANE_BLOCK_LIBRARIES})
  get_filename_component(folder ${library} DIRECTORY)
  install(FILES ${KORVANE_PLUGIN_DIR}/${library}.dxl
          DESTINATION ${KORVANE_INSTALL_PLUGINDIR}/${folder} COMPONENT programs)
endforeach()

# --- korvane-addons-dev: what a plug-in or another program builds against ---------------------
# The delivered headers, all in include/korvane/, which consumers name: #include <korvane/ptrlist.h>.
# An explicit list, so that a header added for the project's own use is not published by
# accident; exitstatus.h (the exit statuses of the project's programs) and korvane_version.h
# stay inside.
set(korvane_headers
  hostapi/korvane_c_exposed.h hostapi/korvane_tool_menu.h
  support/ptrlist.h support/strutil.h support/byteorder.h support/lebytes.h support/files.h
  support/filehelpers.h support/fileio.h support/runprog.h support/tempnames.h
  support/textescape.h support/utf8.h
  bufio/input_buffer.h bufio/output_buffer.h)
install(FILES ${korvane_headers} DESTINATION ${KORVANE_INSTALL_INCLUDEDIR} COMPONENT dev)

set_target_properties(korvane_hostapi PROPERTIES EXPORT_NAME hostapi)
set_target_properties(korvane_support PROPERTIES EXPORT_NAME support)
set_target_properties(korvane_bufio PROPERTIES EXPORT_NAME bufio)
# The headers use C++17 (std::string_view), so a consumer compiled for an older standard is
# raised to it rather than failing inside them.
foreach(library hostapi support bufio)
  target_compile_features(korvane_${library} INTERFACE cxx_std_17)
endforeach()
install(TARGETS korvane_hostapi korvane_support korvane_bufio EXPORT KorvaneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The CMake package: imported targets Korvane::hostapi, Korvane::support, Korvane::bufio and
# Korvane::hostsim, korvane_add_plugin() and korvane_add_hostsim_test().
install(EXPORT KorvaneTargets NAMESPACE Korvane:: DESTINATION ${KORVANE_INSTALL_CMAKEDIR}
        COMPONENT dev)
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
  DESTINATION ${KORVANE_INSTALL_CMAKEDIR} COMPONENT dev)

# The pkg-config file finds its prefix from where it lies.
file(RELATIVE_PATH korvane_pc_to_prefix "/p/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/p")
string(REGEX REPLACE "/$" "" korvane_pc_to_prefix "${korvane_pc_to_prefix}")
configure_file(cmake/korvane-hostapi.pc.in ${CMAKE_CURRENT_BINARY_DIR}/korvane-hostapi.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/korvane-hostapi.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# --- manual pages, documents, examples --------------------------------------------------------
# The pages are installed compressed (gzip -9n: the smallest, without a time stamp), as
# Debian's packages have them; man reads them so.
find_program(KORVANE_GZIP gzip)
if(NOT KORVANE_GZIP)
  message(FATAL_ERROR "gzip is needed to compress the manual pages and the changelog")
endif()
set(korvane_man_gz "")
foreach(section 1 3)
  file(GLOB pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.${section})
  foreach(page ${pages})
    get_filename_component(name ${page} NAME)
    set(gz ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${KORVANE_GZIP} -9n -c ${page} > ${gz}
      DEPENDS ${page} VERBATIM)
    list(APPEND korvane_man_gz ${gz})
    if(section STREQUAL 1)
      install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
    else()
      install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)
    endif()
  endforeach()
endforeach()

# The changelog, in Debian's format, compressed like the pages; each package has it and the
# copyright beside its documents.
set(KORVANE_MAINTAINER "Korvane add-ons team <korvane-addons@example.org>" CACHE STRING
    "the maintainer of the packages, NAME <ADDRESS>, for the .deb and its changelog")
if(NOT KORVANE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "KORVANE_MAINTAINER is \"${KORVANE_MAINTAINER}\": it must be NAME <ADDRESS>")
endif()
configure_file(packaging/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
set(korvane_changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${korvane_changelog_gz}
  COMMAND ${KORVANE_GZIP} -9n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${korvane_changelog_gz}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
add_custom_target(korvane_compressed_docs ALL DEPENDS ${korvane_man_gz} ${korvane_changelog_gz})

foreach(component programs dev dbgsym)
  if(component STREQUAL programs)
    set(docdir ${KORVANE_INSTALL_DOCDIR})
  elseif(component STREQUAL dev)
    set(docdir ${KORVANE_INSTALL_DEVDOCDIR})
  else()
    set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/korvane-addons-dbgsym)
  endif()
  install(FILES ${korvane_changelog_gz} DESTINATION ${docdir} COMPONENT ${component})
  install(FILES LICENSE DESTINATION ${docdir} RENAME copyright COMPONENT ${component})
endforeach()

install(FILES README.md DESTINATION ${KORVANE_INSTALL_DOCDIR} COMPONENT programs)
install(DIRECTORY docs/ DESTINATION ${KORVANE_INSTALL_DOCDIR} COMPONENT programs
        PATTERN man EXCLUDE PATTERN ".*" EXCLUDE
        PATTERN writing-a-plugin.md EXCLUDE PATTERN support.md EXCLUDE)
file(GLOB korvane_sample_data ${PROJECT_SOURCE_DIR}/examples/velisp-*
     ${PROJECT_SOURCE_DIR}/examples/*.dxs)
install(FILES examples/SOURCES.md ${korvane_sample_data} DESTINATION ${KORVANE_INSTALL_DOCDIR}/examples
        COMPONENT programs)
install(FILES docs/writing-a-plugin.md docs/support.md DESTINATION ${KORVANE_INSTALL_DEVDOCDIR}
        COMPONENT dev)
install(DIRECTORY examples/plugin-hello DESTINATION ${KORVANE_INSTALL_DEVDOCDIR}/examples
        COMPONENT dev)

# --- stripping --------------------------------------------------------------------------------
# With --strip (and in the packages): the debug information of each program and plug-in goes
# to lib/debug/.build-id/ (component dbgsym) before the installed copy is stripped; the static
# libraries and samplemini.o lose theirs (strip --strip-debug), as Debian's packages do, and
# everything loses the compiler's .comment section, which nothing reads.
find_program(KORVANE_OBJCOPY NAMES objcopy ${CMAKE_OBJCOPY})
find_program(KORVANE_READELF NAMES readelf ${CMAKE_READELF})
# Each program and plug-in with the folder it is installed in (slbtool's PNG painter where the
# build has it, slidefile/CMakeLists.txt).
set(korvane_elf_targets sldlibadd blklibadd slbtool hostsim umlkit samplecmds libmenus)
foreach(target sldlibadd blklibadd slbtool hostsim)
  set(korvane_dir_${target} ${CMAKE_INSTALL_BINDIR})
endforeach()
foreach(target umlkit samplecmds libmenus)
  set(korvane_dir_${target} ${KORVANE_INSTALL_PLUGINDIR})
endforeach()
if(TARGET korvane_slidepng_painter)
  list(APPEND korvane_elf_targets korvane_slidepng_painter)
  set(korvane_dir_korvane_slidepng_painter ${KORVANE_INSTALL_MODULEDIR})
endif()
foreach(target ${korvane_elf_targets})
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  set(KORVANE_SPLIT_FILE \"$<TARGET_FILE:${target}>\")
  set(KORVANE_SPLIT_DEST \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id\")
  set(KORVANE_OBJCOPY \"${KORVANE_OBJCOPY}\")
  set(KORVANE_READELF \"${KORVANE_READELF}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/KorvaneSplitDebug.cmake\")
endif()" COMPONENT dbgsym)
  # The stripped copy loses the compiler's .comment section as well.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${KORVANE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${korvane_dir_${target}}/$<TARGET_FILE_NAME:${target}>\"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR \"objcopy --remove-section=.comment ${target} failed\")
  endif()
endif()" COMPONENT programs)
endforeach()
foreach(file ${KORVANE_INSTALL_PLUGINDIR}/samplemini.o ${CMAKE_INSTALL_LIBDIR}/libkorvane_hostapi.a
             ${CMAKE_INSTALL_LIBDIR}/libkorvane_support.a ${CMAKE_INSTALL_LIBDIR}/libkorvane_bufio.a)
  if(file MATCHES "\\.o$")
    set(component programs)
  else()
    set(component dev)
  endif()
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
    --enable-deterministic-archives \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR \"strip --strip-debug ${file} failed\")
  endif()
endif()" COMPONENT ${component})
endforeach()
