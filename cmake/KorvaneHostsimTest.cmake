# Runs one plug-in in hostsim and compares its drawing with a golden file (cmake -P; the test
# that korvane_add_hostsim_test() adds). Variables: HOSTSIM, PLUGIN, ANSWERS, GOLDEN,
# COMMANDS (comma-separated) and WORKDIR, the folder made afresh for the run.
foreach(var HOSTSIM PLUGIN ANSWERS GOLDEN COMMANDS WORKDIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "KorvaneHostsimTest: ${var} is not set")
  endif()
endforeach()
string(REPLACE "," ";" commands "${COMMANDS}")

# A fresh folder, so that a tool menu written by an earlier run cannot change this one.
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
execute_process(
  COMMAND "${HOSTSIM}" --answers "${ANSWERS}" --journal journal.jsonl --drawing drawing.json
          --svg drawing.svg "${PLUGIN}" ${commands}
  WORKING_DIRECTORY "${WORKDIR}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
message("${out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "hostsim ended with status ${status}:\n${err}")
endif()
if(err MATCHES "hostsim: warning")
  message(FATAL_ERROR "hostsim warned:\n${err}")
endif()

file(READ "${WORKDIR}/drawing.json" drawn)
file(READ "${GOLDEN}" expected)
if(NOT drawn STREQUAL expected)
  message(FATAL_ERROR "the drawing ${WORKDIR}/drawing.json differs from ${GOLDEN}:\n"
                      "drawn:    ${drawn}\nexpected: ${expected}\n"
                      "(see ${WORKDIR}/drawing.svg and the journal beside it)")
endif()
message("the drawing matches ${GOLDEN}")
