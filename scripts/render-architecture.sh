#!/usr/bin/env bash
# Renders docs/architecture.dot to docs/architecture.svg with Graphviz (Debian's graphviz).
set -euo pipefail
docs=$(cd "$(dirname "$0")/../docs" && pwd)
# A failed dot leaves no half-written picture behind.
trap 'rm -f "$docs/architecture.svg.tmp"' EXIT
dot -Tsvg "$docs/architecture.dot" -o "$docs/architecture.svg.tmp"
mv -f "$docs/architecture.svg.tmp" "$docs/architecture.svg"
