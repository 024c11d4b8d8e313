#!/usr/bin/env bash
# Writes an empty slide or block library (the 32-byte header and the terminating entry) with
# slbtool create, which never overwrites anything.
#   make-empty-library.sh FILE
# slbtool is taken from $KORVANE_BIN, else from the project's build/bin, else from the PATH.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FILE" >&2; exit 1; }
source "$(dirname "$0")/find-slbtool.sh"
exec "$slbtool" create "$1"
