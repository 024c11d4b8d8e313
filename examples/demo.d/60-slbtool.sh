#!/usr/bin/env bash
# slbtool: build a slide library from a list and draw its sheet as PNG; start a block library;
# list, check, take apart, edit and draw them; take a library apart into a folder and build it
# again from the list that extract --all writes.
set -euo pipefail
bin=$KORVANE_BIN
mkdir -p slbtool
cd slbtool
rm -rf ./*.slb ./*.dxl ./*.bak ./*.svg ./*.png ./*.sld ./*.dxs ./*.gz ./*.list slides folder

show() { echo "\$ slbtool $*"; "$bin/slbtool" "$@"; }

# The slides in a folder of their own, and a list that names them from beside it.
mkdir slides
for s in dn kss kz; do cp "$KORVANE_EXAMPLES/velisp-slide_$s.sld" "slides/slide_$s.sld"; done
cat > demo.list <<'EOF'
# The icons of demo.slb, in the order the menu shows them.
slides/slide_kz.sld
slides/slide_dn.sld

# one more
slides/slide_kss.sld
EOF
show create demo.slb --from demo.list
show list demo.slb
show verify demo.slb
show sheet demo.slb demo-sheet.png

printf '0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n11\n10.0\n21\n5.0\n0\nENDSEC\n0\nEOF\n' > valve.dxs
printf '0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n8\n0\n10\n5.0\n20\n5.0\n40\n2.5\n0\nENDSEC\n0\nEOF\n' > pump.dxs
cp valve.dxs valve.orig
show create demo.dxl valve.dxs
"$bin/blklibadd" demo.dxl pump.dxs > /dev/null   # the append tools and slbtool share the format
show list demo.dxl
show verify demo.dxl
show extract demo.dxl VALVE valve-out.dxs
cmp valve-out.dxs valve.orig && echo "valve-out.dxs is the drawing that was stored"

show render demo.slb SLIDE_KZ slide_kz.svg
show render --width 400 demo.slb SLIDE_KZ slide_kz.png
show rename demo.slb SLIDE_DN DOOR
show order demo.slb SLIDE_KSS
show add demo.slb "$KORVANE_EXAMPLES/velisp-slide_dn.sld"
show replace demo.slb DOOR "$KORVANE_EXAMPLES/velisp-slide_kss.sld"
show delete demo.slb VELISP-SLIDE_DN
show list demo.slb
show sheet --columns 3 demo.slb demo-sheet-edited.png

# A library as a folder, and back: the same bytes.
show extract --all demo.slb folder
cat folder/members.list
show create again.slb --from folder/members.list
cmp again.slb demo.slb && echo "again.slb is demo.slb byte for byte"

# A damaged copy: the last ten bytes are missing.
head -c -10 demo.slb > damaged.slb
show verify damaged.slb || echo "(verify exit status $?)"

if [ -f "$KORVANE_PLUGINS/uml.slb" ]; then
  # Built by the UML plug-in's build; a fault in it is shown, and the demo goes on.
  show verify "$KORVANE_PLUGINS/uml.slb" || echo "(verify exit status $?)"
  show sheet "$KORVANE_PLUGINS/uml.slb" uml-sheet.png || echo "(sheet exit status $?)"
else
  echo "($KORVANE_PLUGINS/uml.slb is not built: no sheet of the UML icon menu)"
fi
echo "Pictures: $(ls ./*.png ./*.svg | tr '\n' ' ')in $PWD"
