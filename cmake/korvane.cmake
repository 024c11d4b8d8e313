include(${CMAKE_CURRENT_LIST_DIR}/KorvanePluginModule.cmake)

# korvane_plugin(name sources...): a plug-in shared object in build/plugins/ named NAME.so.
# The ads_* functions stay undefined in the plug-in and are resolved from the host at load time.
function(korvane_plugin name)
  add_library(${name} MODULE ${ARGN})
  korvane_plugin_module_properties(${name})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${KORVANE_PLUGIN_DIR})
  if(TARGET korvane_hostapi)
    target_link_libraries(${name} PRIVATE korvane_hostapi)
  endif()
endfunction()

# korvane_gtest(name sources...): a GoogleTest executable registered with CTest.
function(korvane_gtest name)
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main korvane_testutil)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
