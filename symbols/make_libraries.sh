#!/usr/bin/env bash
# Builds the shipped block libraries: each symbol source SYMBOLS/REL.sym becomes OUTDIR/REL.dxl.
# symbol_dxs writes every block of the source as a drawing NAME.dxs, slbtool makes the empty
# library, our own blklibadd compresses and adds the drawings in source order, and slbtool
# verify checks that the library holds them all, sound.
#
#   make_libraries.sh SYMBOL_DXS SLBTOOL BLKLIBADD SYMBOLS WORKDIR OUTDIR REL...
#
# Everything is made in WORKDIR; a library in OUTDIR is replaced only once it is complete.
set -euo pipefail
if [ $# -lt 7 ]; then
  echo "usage: make_libraries.sh SYMBOL_DXS SLBTOOL BLKLIBADD SYMBOLS WORKDIR OUTDIR REL..." >&2
  exit 2
fi
abs() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s\n' "$PWD/$1" ;; esac; }
symbol_dxs=$(abs "$1") slbtool=$(abs "$2") blklibadd=$(abs "$3")
symbols=$(abs "$4") work=$(abs "$5") outdir=$(abs "$6")
shift 6

fail() {
  echo "make_libraries: $1" >&2
  [ -n "${2:-}" ] && cat "$2" >&2
  exit 1
}

for rel in "$@"; do
  name=$(basename "$rel")
  dir="$work/$rel"
  rm -rf "$dir"
  mkdir -p "$dir"
  (
    cd "$dir"
    "$symbol_dxs" "$symbols" "$rel.sym" . > members.txt 2> symbols.log ||
      fail "the symbols of $rel.sym could not be drawn:" symbols.log
    "$slbtool" create "$name.dxl" > create.log 2>&1 ||
      fail "slbtool could not make the empty $name.dxl:" create.log
    count=0
    while read -r member; do
      # blklibadd writes its temporary file beside the library, inside the work directory.
      "$blklibadd" "$name.dxl" "$member" > "add-$member.log" 2>&1 ||
        fail "blklibadd could not add $member to $rel.dxl:" "add-$member.log"
      count=$((count + 1))
    done < members.txt
    "$slbtool" verify "$name.dxl" > verify.log 2>&1 &&
      grep -q "^$name.dxl: sound: $count members (0 slides, $count blocks)" verify.log ||
      fail "$rel.dxl did not come out as $count sound blocks:" verify.log
  )
  mkdir -p "$outdir/$(dirname "$rel")"
  cp "$dir/$name.dxl" "$outdir/$rel.dxl.tmp"
  mv -f "$outdir/$rel.dxl.tmp" "$outdir/$rel.dxl"
done
