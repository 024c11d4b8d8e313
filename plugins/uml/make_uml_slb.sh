#!/usr/bin/env bash
# Builds the icon library uml.slb: the stand-in host draws each arrow of the icon menu with the
# plug-in and writes it as a slide KEY.sld, and sldlibadd collects the ten slides, in the order
# of the icon menu's keys, into a library that slbtool makes empty.
#
#   make_uml_slb.sh HOSTSIM PLUGIN SLBTOOL SLDLIBADD ANSWERS WORKDIR OUTPUT
#
# Everything is made in WORKDIR; OUTPUT is replaced only once the whole library is complete.
set -euo pipefail
if [ $# -ne 7 ]; then
  echo "usage: make_uml_slb.sh HOSTSIM PLUGIN SLBTOOL SLDLIBADD ANSWERS WORKDIR OUTPUT" >&2
  exit 2
fi
# The work happens inside WORKDIR, so every path is made absolute first.
abs() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s\n' "$PWD/$1" ;; esac; }
hostsim=$(abs "$1") plugin=$(abs "$2") slbtool=$(abs "$3") sldlibadd=$(abs "$4")
answers=$(abs "$5") work=$(abs "$6") output=$(abs "$7")

# Icon menu key and the command that draws its arrow.
keys=(F:UML_DIMFILL NF:UML_DIMNOFILL T1:UML_TARR1 T2:UML_TARR2 T3:UML_TARR3 T4:UML_TARR4
      W3:UML_WARR3 WA1:UML_WARR1 WA2:UML_WARR2 WA4:UML_WARR4)

rm -rf "$work"
mkdir -p "$work"
cd "$work"

if ! "$slbtool" create uml.slb > create.log 2>&1; then
  echo "make_uml_slb: slbtool could not make the empty uml.slb:" >&2
  cat create.log >&2
  exit 1
fi

for entry in "${keys[@]}"; do
  key=${entry%%:*} command=${entry#*:}
  if ! "$hostsim" --answers "$answers" --sld "$key.sld" "$plugin" "$command" > "$key.log" 2>&1; then
    echo "make_uml_slb: hostsim could not draw $command into $key.sld:" >&2
    cat "$key.log" >&2
    exit 1
  fi
  # sldlibadd writes its temporary file beside the library, inside the work directory.
  if ! "$sldlibadd" uml.slb "$key.sld" > "add-$key.log" 2>&1; then
    echo "make_uml_slb: sldlibadd could not add $key.sld to uml.slb:" >&2
    cat "add-$key.log" >&2
    exit 1
  fi
done

# The library must hold the ten slides, each one sound.
if ! "$slbtool" verify uml.slb > verify.log 2>&1 ||
   ! grep -q "^uml.slb: sound: ${#keys[@]} members (${#keys[@]} slides, 0 blocks)" verify.log; then
  echo "make_uml_slb: uml.slb did not come out as ${#keys[@]} sound slides:" >&2
  cat verify.log >&2
  exit 1
fi

cp uml.slb "$output.tmp"
mv -f "$output.tmp" "$output"
