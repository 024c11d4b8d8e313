#!/usr/bin/env bash
# libmenus in the stand-in host: the first ELECTRIC writes the built-in menu file and loads
# it, the second finds the file and only loads it; COMPUTING sends its BLOCKLIB script.
set -euo pipefail
mkdir -p libmenus && cd libmenus
rm -f electric_libs.mnu

echo "--- first run: no electric_libs.mnu yet"
"$KORVANE_BIN/hostsim" --journal first.jsonl "$KORVANE_PLUGINS/libmenus.so" ELECTRIC
echo "written: $(wc -c < electric_libs.mnu) bytes"
echo "journal of the command (long lines cut):"
sed -n '/"command"/,$p' first.jsonl | cut -c1-120

echo
echo "--- second run: the file is found and loaded, nothing is written"
"$KORVANE_BIN/hostsim" --journal second.jsonl "$KORVANE_PLUGINS/libmenus.so" ELECTRIC COMPUTING
echo "journal of the commands:"
sed -n '/"command"/,$p' second.jsonl | cut -c1-120

echo
echo "--- the menu file"
head -12 electric_libs.mnu | cat -A | sed 's/\$$/  (LF)/'
