#!/usr/bin/env bash
# Drives hostsim serve in Debian's headless Chromium with puppeteer-core (tests/browser): the
# pinned package is installed with npm ci, without a browser download of its own. Screenshots
# are kept in build/tests/browser-artifacts/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
if [ ! -x "$build/bin/hostsim" ]; then
  echo "40-browser: $build/bin/hostsim is missing (build first)" >&2
  exit 1
fi
if ! "$build/bin/hostsim" serve --help > /dev/null 2>&1; then
  echo "40-browser: this hostsim has no browser host (scripts/install-deps.sh installs libcpp-httplib-dev)" >&2
  exit 1
fi
cd "$top/tests/browser"
if [ ! -d node_modules/puppeteer-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi
export KORVANE_BUILD="$build"
export KORVANE_ARTIFACTS="$build/tests/browser-artifacts"
node --test --test-concurrency=1
echo "40-browser: screenshots in $KORVANE_ARTIFACTS"
