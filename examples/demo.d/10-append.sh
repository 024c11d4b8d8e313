#!/usr/bin/env bash
# The append tools: an empty slide library gets three real slides, and an empty block library
# gets a drawing compressed by gzip.
set -euo pipefail
ex=$KORVANE_EXAMPLES
echo "--- an empty slide library (68 bytes)"
bash "$ex/make-empty-library.sh" shapes.slb
xxd shapes.slb
for slide in velisp-slide_kss.sld velisp-slide_kz.sld velisp-slide_dn.sld; do
  cp "$ex/$slide" .
  echo
  echo "--- sldlibadd shapes.slb $slide"
  "$KORVANE_BIN/sldlibadd" shapes.slb "$slide"
  echo
done
echo
echo "--- the slide library's directory"
xxd -l $((32 + 36 * 4)) shapes.slb
bash "$ex/list-library.sh" shapes.slb
echo
echo "--- a block library gets a drawing"
bash "$ex/make-empty-library.sh" symbols.dxl
cp "$ex/valve.dxs" Valve.dxs
"$KORVANE_BIN/blklibadd" symbols.dxl Valve.dxs
echo
echo
bash "$ex/list-library.sh" symbols.dxl
echo "--- what is left beside the libraries"
ls -l
echo "--- a damaged library is refused and left as it was"
head -c 50 shapes.slb > damaged.slb
cp "$ex/velisp-slide_dn.sld" again.sld
status=0
"$KORVANE_BIN/sldlibadd" damaged.slb again.sld || status=$?
echo
echo "exit status $status; damaged.slb is still $(stat -c %s damaged.slb) bytes"
