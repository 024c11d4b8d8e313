#!/usr/bin/env bash
# Lists the directory of a slide or block library with slbtool list: name, offset and size of
# each member, and what it holds.
#   list-library.sh FILE
# slbtool is taken from $KORVANE_BIN, else from the project's build/bin, else from the PATH.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FILE" >&2; exit 1; }
source "$(dirname "$0")/find-slbtool.sh"
exec "$slbtool" list "$1"
