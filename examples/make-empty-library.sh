#!/usr/bin/env bash
# Writes an empty slide or block library: the 32-byte header and the terminating entry.
#   make-empty-library.sh FILE
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FILE" >&2; exit 1; }
[ -e "$1" ] && { echo "$0: $1 exists; not overwritten" >&2; exit 1; }
{ printf 'AutoCAD Slide Library 1.0\r\n\032\0\0\0\0'; head -c 36 /dev/zero; } > "$1"
