include(${CMAKE_CURRENT_LIST_DIR}/KorvanePluginModule.cmake)

# korvane_plugin(name [OUTPUT_DIRECTORY dir] sources...): a plug-in shared object named NAME.so,
# in build/plugins/ unless OUTPUT_DIRECTORY names another folder (the tests keep their own
# plug-ins out of the folder of the delivered ones). The ads_* functions stay undefined in the
# plug-in and are resolved from the host at load time.
function(korvane_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIRECTORY" "")
  if(NOT arg_OUTPUT_DIRECTORY)
    set(arg_OUTPUT_DIRECTORY ${KORVANE_PLUGIN_DIR})
  endif()
  add_library(${name} MODULE ${arg_UNPARSED_ARGUMENTS})
  korvane_plugin_module_properties(${name})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY})
  if(TARGET korvane_hostapi)
    target_link_libraries(${name} PRIVATE korvane_hostapi)
  endif()
endfunction()

# korvane_gtest(name sources...): a GoogleTest executable registered with CTest. It is built
# after every program and plug-in that the tests run (korvane_test_inputs, tests/CMakeLists.txt).
function(korvane_gtest name)
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main korvane_testutil)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(${name} korvane_test_inputs)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
