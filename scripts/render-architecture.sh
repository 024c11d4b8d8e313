#!/usr/bin/env bash
# Renders docs/architecture.dot to docs/architecture.svg with Graphviz (Debian's graphviz).
set -euo pipefail
docs=$(cd "$(dirname "$0")/../docs" && pwd)
dot -Tsvg "$docs/architecture.dot" -o "$docs/architecture.svg.tmp"
mv -f "$docs/architecture.svg.tmp" "$docs/architecture.svg"
