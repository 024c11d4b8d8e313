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

# korvane_gtest(name [SLOW regex] sources...): a GoogleTest executable registered with CTest.
# It is built after every program and plug-in that the tests run (korvane_test_inputs,
# tests/CMakeLists.txt). Each of its tests is labelled with its folder below tests/ (`ctest -L
# safety`); the tests whose CTest names match SLOW are labelled `slow` too: the long sweeps that
# the quick tier of tests/run.sh leaves out (`ctest -LE slow`).
function(korvane_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SLOW" "")
  find_package(GTest REQUIRED)
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main korvane_testutil)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(${name} korvane_test_inputs)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)

  # The names are known only once the executable is built, so the labels are set by a file
  # that CTest reads after the discovered tests, from the list that discovery leaves in
  # ${name}_TESTS. (Discovery's own PROPERTIES cannot carry two labels.)
  file(RELATIVE_PATH group ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  if(arg_SLOW)
    set(slow_test "test MATCHES [==[${arg_SLOW}]==]")
  else()
    set(slow_test "FALSE")
  endif()
  file(WRITE ${labels_file}
"# Written by korvane_gtest() (cmake/korvane.cmake): the labels of the tests of ${name}.
foreach(test IN LISTS ${name}_TESTS)
  if(${slow_test})
    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${group};slow\")
  else()
    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${group}\")
  endif()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()
