# Read by CPack for each generator (CPACK_PROJECT_CONFIG_FILE in cmake/packaging.cmake): the
# .tar.gz is one archive of the programs and the development files, without the debug
# information, which only the dbgsym .deb carries.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL programs dev)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
