#!/usr/bin/env bash
# Configures and builds everything into build/ (programs in build/bin, plug-ins in build/plugins).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
cmake -S . -B build ${KORVANE_CMAKE_ARGS:-}
cmake --build build -j "$(nproc)"
