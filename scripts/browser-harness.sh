#!/usr/bin/env bash
# Installs the browser tests' pinned npm packages (puppeteer-core, by tests/browser/package-lock.json)
# into tests/browser/node_modules when they are missing or older than the lock file, without a
# browser download of their own (Debian's chromium is used). Run by tests/stages/40-browser.sh
# and bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/../tests/browser"
if [ ! -d node_modules/puppeteer-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi
