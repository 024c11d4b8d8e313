#!/usr/bin/env bash
# The shipped block libraries: the sheet of every one, as a person sees what each holds; then
# COMPUTING browses its library in the stand-in host and inserts a server, and a diode, a
# resistor and a door are inserted from the libraries the menus name; last, a symbol drawn in
# hostsim goes into a library of our own and comes back into a DXF file.
set -euo pipefail
mkdir -p blocklibs && cd blocklibs
rm -f ./*.png ./*.svg ./*.dxf ./*.json ./*.answers

plugins=$KORVANE_PLUGINS
echo "--- the sheet of every library (blocklibs/*.png)"
(cd "$plugins" && find . -name '*.dxl' | sort) | while read -r lib; do
  lib=${lib#./}
  name=$(echo "${lib%.dxl}" | tr / _)
  "$KORVANE_BIN/slbtool" sheet --columns 6 "$plugins/$lib" "$name.png" | sed "s|^|$lib: |"
done

echo
echo "--- COMPUTING, then BLOCKLIB typed three times"
cat > insert.answers <<'ANSWERS'
# COMPUTING sends BLOCKLIB BROWSE libs/comp/comp; the host asks for the rest.
pick SERVER
point 0,0
default
default
kword BROWSE
string libs/elec/diode
pick DIODE
point 30,10
double 2
default
kword BROWSE
string libs/elec/elec
pick resistor
point 30,30
double 2
int 90
kword BROWSE
string libs/arch/al-door
pick DOOR_SWING_900
point 80,0
double 0.05
default
ANSWERS
"$KORVANE_BIN/hostsim" --answers insert.answers --host-dir "$plugins" --drawing inserted.json \
  --svg inserted.svg --dxf inserted.dxf "$plugins/libmenus.so" COMPUTING BLOCKLIB BLOCKLIB BLOCKLIB
echo "blocks defined in inserted.json: $(grep -o '"[A-Z_0-9]*":{"base"' inserted.json | cut -d'"' -f2 | tr '\n' ' ')"
echo "the drawing is inserted.svg and inserted.dxf"

echo
echo "--- a symbol of our own: drawn in hostsim, added with blklibadd, inserted with BLOCKLIB"
rm -f mine.dxl mine.bak valve.dxs valve.dxs.gz
printf 'point 0,0\npoint 8,0\npoint 8,3\npoint 0,3\npoint 0,0\ndefault\n' > valve.answers
"$KORVANE_BIN/hostsim" --answers valve.answers --dxs valve.dxs "$plugins/libmenus.so" LINE > /dev/null
"$KORVANE_BIN/slbtool" create mine.dxl
"$KORVANE_BIN/blklibadd" mine.dxl valve.dxs | grep processed
printf 'kword BROWSE\nstring mine\npick VALVE\npoint 100,50\ndouble 2\nint 90\n' > mine.answers
"$KORVANE_BIN/hostsim" --answers mine.answers --dxf mine.dxf "$plugins/libmenus.so" BLOCKLIB | tail -3
echo "mine.dxf: $(grep -c '^BLOCK$' mine.dxf) block in BLOCKS, $(grep -c '^INSERT$' mine.dxf) INSERT of it (VALVE)"
