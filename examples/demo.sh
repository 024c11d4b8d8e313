#!/usr/bin/env bash
# Builds everything, then runs each demo step of examples/demo.d/ in name order inside one
# scratch directory (demo-out/ in the project root, made anew each time).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/build.sh
export KORVANE_TOP=$top
export KORVANE_BIN=$top/build/bin
export KORVANE_PLUGINS=$top/build/plugins
export KORVANE_EXAMPLES=$top/examples
export DEMO_OUT=$top/demo-out
rm -rf "$DEMO_OUT"
mkdir -p "$DEMO_OUT"
for step in examples/demo.d/*.sh; do
  [ -e "$step" ] || continue
  echo
  echo "=================== $(basename "$step" .sh)"
  (cd "$DEMO_OUT" && bash "$top/$step")
done
echo
echo "Demo output is in $DEMO_OUT"
