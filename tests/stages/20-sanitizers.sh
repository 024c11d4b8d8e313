#!/usr/bin/env bash
# Builds everything a second time with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer into build-asan/ and runs the whole CTest suite there, plug-in tests included.
# A memory error, undefined behaviour or a leak in any program, plug-in or test fails it.
# Only the runs that strace traces (the fault-injection sweeps) turn leak checking off for the
# traced process, since LeakSanitizer cannot work under ptrace.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B build-asan -DKORVANE_SANITIZE=ON ${KORVANE_CMAKE_ARGS:-} > /dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --no-tests=error --output-on-failure -j "$jobs"
