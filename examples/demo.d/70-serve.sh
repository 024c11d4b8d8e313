#!/usr/bin/env bash
# hostsim serve, the host in a browser: started for a moment so that the demo shows how to run
# it and, where Chromium and the browser tests' puppeteer-core are installed, a screenshot of
# its page with an arrow drawn. It never waits for a person.
set -euo pipefail
hostsim=$KORVANE_BIN/hostsim
mkdir -p "$DEMO_OUT/serve"
cd "$DEMO_OUT/serve"
echo "To use the plug-ins by hand, run (Ctrl-C ends it):"
echo "  $hostsim serve --host-dir $KORVANE_PLUGINS \\"
echo "      $KORVANE_PLUGINS/umlkit.so $KORVANE_PLUGINS/samplecmds.so $KORVANE_PLUGINS/libmenus.so"
echo "and open the address it prints in a browser."
if ! "$hostsim" serve --help > /dev/null 2>&1; then
  echo "(this hostsim was built without the browser host: libmicrohttpd-dev is missing)"
  exit 0
fi
if ! command -v node > /dev/null || [ ! -d "$KORVANE_TOP/tests/browser/node_modules/puppeteer-core" ]; then
  echo "(no screenshot: bash tests/stages/40-browser.sh installs what it needs)"
  exit 0
fi
KORVANE_BUILD=$KORVANE_TOP/build KORVANE_ARTIFACTS=$DEMO_OUT/serve \
  node "$KORVANE_TOP/examples/serve-screenshot.mjs" && echo "screenshot of the page: $DEMO_OUT/serve/serve.png"
