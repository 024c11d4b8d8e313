#!/usr/bin/env bash
# The shipped block libraries: the sheet of every one, as a person sees what each holds; then
# COMPUTING browses its library in the stand-in host and inserts a server, and a diode, a
# resistor and a door are inserted from the libraries the menus name.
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
