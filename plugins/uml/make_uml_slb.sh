#!/usr/bin/env bash
# Builds the icon library uml.slb: the stand-in host draws each arrow of the icon menu with the
# plug-in and writes it as a slide KEY.sld, and sldlibadd collects the ten slides, in the order
# of the icon menu's keys, into a library that starts empty.
#
#   make_uml_slb.sh HOSTSIM PLUGIN SLDLIBADD ANSWERS WORKDIR OUTPUT
#
# Everything is made in WORKDIR; OUTPUT is replaced only once the whole library is complete.
set -euo pipefail
if [ $# -ne 6 ]; then
  echo "usage: make_uml_slb.sh HOSTSIM PLUGIN SLDLIBADD ANSWERS WORKDIR OUTPUT" >&2
  exit 2
fi
# The work happens inside WORKDIR, so every path is made absolute first.
abs() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s\n' "$PWD/$1" ;; esac; }
hostsim=$(abs "$1") plugin=$(abs "$2") sldlibadd=$(abs "$3") answers=$(abs "$4")
work=$(abs "$5") output=$(abs "$6")

# Icon menu key and the command that draws its arrow.
keys=(F:UML_DIMFILL NF:UML_DIMNOFILL T1:UML_TARR1 T2:UML_TARR2 T3:UML_TARR3 T4:UML_TARR4
      W3:UML_WARR3 WA1:UML_WARR1 WA2:UML_WARR2 WA4:UML_WARR4)

rm -rf "$work"
mkdir -p "$work"
cd "$work"

# An empty library: the 32-byte header and the terminating directory entry (36 zero bytes).
printf 'AutoCAD Slide Library 1.0\r\n\032\0\0\0\0' > uml.slb
head -c 36 /dev/zero >> uml.slb
size=$(wc -c < uml.slb)
if [ "$size" -ne 68 ]; then
  echo "make_uml_slb: the empty library came out $size bytes, not 68" >&2
  exit 1
fi

for entry in "${keys[@]}"; do
  key=${entry%%:*} command=${entry#*:}
  if ! "$hostsim" --answers "$answers" --sld "$key.sld" "$plugin" "$command" > "$key.log" 2>&1; then
    echo "make_uml_slb: hostsim could not draw $command into $key.sld:" >&2
    cat "$key.log" >&2
    exit 1
  fi
  # sldlibadd keeps its temporary file under HOME; keep it inside the work directory.
  if ! HOME=$work "$sldlibadd" uml.slb "$key.sld" > "add-$key.log" 2>&1; then
    echo "make_uml_slb: sldlibadd could not add $key.sld to uml.slb:" >&2
    cat "add-$key.log" >&2
    exit 1
  fi
done

cp uml.slb "$output.tmp"
mv -f "$output.tmp" "$output"
