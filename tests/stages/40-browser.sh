#!/usr/bin/env bash
# Drives hostsim serve in Debian's headless Chromium with puppeteer-core (tests/browser): the
# pinned package is installed (or refreshed) by scripts/browser-harness.sh, without a browser
# download of its own. Screenshots are kept in build/tests/browser-artifacts/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
if [ ! -x "$build/bin/hostsim" ]; then
  echo "40-browser: $build/bin/hostsim is missing (build first)" >&2
  exit 1
fi
if ! "$build/bin/hostsim" serve --help > /dev/null 2>&1; then
  echo "40-browser: this hostsim has no browser host (scripts/install-deps.sh installs libmicrohttpd-dev)" >&2
  exit 1
fi
bash "$top/scripts/browser-harness.sh"
cd "$top/tests/browser"
export KORVANE_BUILD="$build"
export KORVANE_ARTIFACTS="$build/tests/browser-artifacts"
node --test --test-concurrency=1
echo "40-browser: screenshots in $KORVANE_ARTIFACTS"
