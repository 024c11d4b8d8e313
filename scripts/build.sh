#!/usr/bin/env bash
# Configures and builds everything into build/ (programs in build/bin, plug-ins in build/plugins),
# the tests included: BUILD_TESTING is turned on even when build/ was configured without them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
cmake -S . -B build -DBUILD_TESTING=ON ${KORVANE_CMAKE_ARGS:-}
cmake --build build -j "$(nproc)"
