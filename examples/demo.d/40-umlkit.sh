#!/usr/bin/env bash
# umlkit in the stand-in host: one of each arrow kind drawn into one picture, the tool menu
# written and shown, and an arrow picked from the icon library uml.slb.
set -euo pipefail
hostsim=$KORVANE_BIN/hostsim
plugin=$KORVANE_PLUGINS/umlkit.so
mkdir -p "$DEMO_OUT/umlkit"
cd "$DEMO_OUT/umlkit"
cp "$KORVANE_PLUGINS/uml.slb" .

# Columns from left to right: relationship arrows, wide arrows, thin arrows, standard arrows
# with a chained (polyline mode) wide arrow and an arrow picked from the icon menu.
cat > arrows.answers <<'ANSWERS'
# UML_INCHERITANCE: base class point, then derived class point (with a cursor move)
point 0,0
drag 40,10
point 80,0
# UML_ONE_TO_ONE_HAS, UML_ONE_TO_MANY_HAS, UML_OPTIONAL_HAS, UML_OPTIONALM: owner, linked
point 0,-30
point 80,-30
point 0,-60
point 80,-60
point 0,-90
point 80,-90
point 0,-120
point 80,-120
# UML_WARR1 .. UML_WARR4
point 110,0
point 190,0
point 110,-30
point 190,-30
point 110,-60
point 190,-60
point 110,-90
point 190,-90
# UML_TARR1 .. UML_TARR4
point 220,0
point 300,0
point 220,-35
point 300,-35
point 220,-70
point 300,-70
point 220,-100
point 300,-100
# UML_DIMNOFILL, UML_DIMFILL
point 330,0
point 410,0
point 330,-30
point 410,-30
# UML_POLYMODE_ON, UML_WARR4 chained over three points until the cancel, UML_POLYMODE_OFF
point 330,-60
point 370,-90
point 410,-60
cancel
# UML_ARROWSLIB: the slide W3 (the third wide arrow), then its two points
pick W3
point 330,-120
point 410,-120
ANSWERS

"$hostsim" --answers arrows.answers --journal arrows.jsonl --drawing arrows.json \
  --svg umlkit-arrows.svg "$plugin" \
  UML_INCHERITANCE UML_ONE_TO_ONE_HAS UML_ONE_TO_MANY_HAS UML_OPTIONAL_HAS UML_OPTIONALM \
  UML_WARR1 UML_WARR2 UML_WARR3 UML_WARR4 UML_TARR1 UML_TARR2 UML_TARR3 UML_TARR4 \
  UML_DIMNOFILL UML_DIMFILL UML_POLYMODE_ON UML_WARR4 UML_POLYMODE_OFF UML_ARROWSLIB
echo "drew $(grep -c '"type"' arrows.json) entities into $DEMO_OUT/umlkit/umlkit-arrows.svg"

# The tool menu: written once into the working directory, then found and loaded as it is.
"$hostsim" --journal toolbar.jsonl "$plugin" UML_TOOLBAR UML_TOOLBAR
echo "uml.mnu: $(wc -c < uml.mnu) bytes, $(wc -l < uml.mnu) lines;" \
  "written $(grep -c '"fn":"ads_save_tool"' toolbar.jsonl) time(s)," \
  "loaded $(grep -c '"fn":"ads_load_tool"' toolbar.jsonl) time(s)"

if command -v rsvg-convert > /dev/null; then
  rsvg-convert -b white -w 1000 -o umlkit-arrows.png umlkit-arrows.svg
  echo "and as a picture: $DEMO_OUT/umlkit/umlkit-arrows.png"
fi
if [ -x "$KORVANE_BIN/slbtool" ]; then
  "$KORVANE_BIN/slbtool" list uml.slb
  "$KORVANE_BIN/slbtool" sheet uml.slb uml-slb-sheet.svg && echo "icon sheet: $DEMO_OUT/umlkit/uml-slb-sheet.svg"
fi
