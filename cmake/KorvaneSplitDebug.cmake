# Run from the install rules (cmake/install.cmake) when installing with --strip: copies the
# debug information of KORVANE_SPLIT_FILE, a program or plug-in of the build tree, to
# KORVANE_SPLIT_DEST/XX/REST.debug, where XXREST is its build ID in hex, the place gdb looks for
# it. The installed copy itself is stripped by the rule that installed it.
execute_process(COMMAND env LC_ALL=C "${KORVANE_READELF}" -n "${KORVANE_SPLIT_FILE}"
  OUTPUT_VARIABLE notes RESULT_VARIABLE failed)
if(failed OR NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${KORVANE_SPLIT_FILE} has no build ID (link it with --build-id)")
endif()
set(debug_file "${KORVANE_SPLIT_DEST}/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
get_filename_component(debug_dir "${debug_file}" DIRECTORY)
file(MAKE_DIRECTORY "${debug_dir}")
message(STATUS "Installing: ${debug_file}")
execute_process(COMMAND "${KORVANE_OBJCOPY}" --only-keep-debug --compress-debug-sections
  "${KORVANE_SPLIT_FILE}" "${debug_file}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objcopy --only-keep-debug ${KORVANE_SPLIT_FILE} failed")
endif()
# Debug files are data, read by gdb: not executable.
execute_process(COMMAND chmod 0644 "${debug_file}")
