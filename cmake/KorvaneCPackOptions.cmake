# Read by CPack for each generator (CPACK_PROJECT_CONFIG_FILE in cmake/packaging.cmake): the
# .tar.gz leaves out the debug information, which only the dbgsym .deb carries.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL programs dev)
endif()
