#!/usr/bin/env bash
# slbtool: start a slide library and a block library with `slbtool create`, fill them with the
# append tools, then list, check, take apart and draw them.
set -euo pipefail
bin=$KORVANE_BIN
mkdir -p slbtool
cd slbtool
rm -f ./*.slb ./*.dxl ./*.bak ./*.svg ./*.png ./*.sld ./*.dxs ./*.gz

show() { echo "\$ slbtool $*"; "$bin/slbtool" "$@"; }

show create demo.slb
for s in dn kss kz; do
  cp "$KORVANE_EXAMPLES/velisp-slide_$s.sld" "slide_$s.sld"
  "$bin/sldlibadd" demo.slb "slide_$s.sld" > /dev/null
done
show create demo.dxl
printf '0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n11\n10.0\n21\n5.0\n0\nENDSEC\n0\nEOF\n' > valve.dxs
cp valve.dxs valve.orig
"$bin/blklibadd" demo.dxl valve.dxs > /dev/null

show list demo.slb
show list demo.dxl
show verify demo.slb
show verify demo.dxl
show extract demo.dxl VALVE valve-out.dxs
cmp valve-out.dxs valve.orig && echo "valve-out.dxs is the drawing blklibadd stored"
show render demo.slb SLIDE_KZ slide_kz.svg
show sheet demo.slb demo-sheet.svg

show replace demo.slb SLIDE_DN "$KORVANE_EXAMPLES/velisp-slide_kss.sld"
show delete demo.slb SLIDE_KZ
show list demo.slb

# A damaged copy: the last ten bytes are missing.
head -c -10 demo.slb > damaged.slb
show verify damaged.slb || echo "(verify exit status $?)"

if [ -f "$KORVANE_PLUGINS/uml.slb" ]; then
  # Built by the UML plug-in's build; a fault in it is shown, and the demo goes on.
  show verify "$KORVANE_PLUGINS/uml.slb" || echo "(verify exit status $?)"
  show sheet "$KORVANE_PLUGINS/uml.slb" uml-sheet.svg || echo "(sheet exit status $?)"
else
  echo "($KORVANE_PLUGINS/uml.slb is not built: no sheet of the UML icon menu)"
fi

if command -v rsvg-convert > /dev/null; then
  for svg in ./*.svg; do rsvg-convert -o "${svg%.svg}.png" "$svg"; done
  echo "Pictures: $(ls ./*.png | tr '\n' ' ')in $PWD"
fi
