#!/usr/bin/env bash
# Builds everything and runs the tests of one tier:
#   tests/run.sh quick   CTest without the tests labelled slow (the long sweeps): the fast loop
#   tests/run.sh check   all of CTest
#   tests/run.sh [full]  all of CTest, then each extra stage of tests/stages/ in name order
#                        (sanitizers, fuzzing, browser, install, hostile, bench smoke); what .ci/run runs
# Every tier builds first (scripts/build.sh, with the tests turned on). Exits non-zero when
# anything fails, when CTest finds no test to run, and with 2 on a usage error.
set -euo pipefail
usage="usage: tests/run.sh [quick|check|full]"
if [ $# -gt 1 ]; then
  echo "tests/run.sh: one tier at most" >&2
  echo "$usage" >&2
  exit 2
fi
tier=${1:-full}
case "$tier" in
  quick | check | full) ;;
  -h | --help)
    echo "$usage"
    exit 0
    ;;
  *)
    echo "tests/run.sh: unknown tier \"$tier\"" >&2
    echo "$usage" >&2
    exit 2
    ;;
esac
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/build.sh
jobs=$(nproc)
if [ "$tier" = quick ]; then
  ctest --test-dir build --no-tests=error --output-on-failure -j "$jobs" -LE '^slow$'
else
  ctest --test-dir build --no-tests=error --output-on-failure -j "$jobs"
fi
if [ "$tier" = full ]; then
  for stage in tests/stages/*.sh; do
    [ -e "$stage" ] || continue
    echo "== stage $(basename "$stage")"
    bash "$stage"
  done
fi
echo "tests/run.sh $tier: passed in ${SECONDS} s"
