#!/usr/bin/env bash
# Lists the directory of a slide or block library: name, offset and size of each member.
#   list-library.sh FILE
set -euo pipefail
lib=$1
total=$(stat -c %s "$lib")
le32() { od -An -tu4 -j "$1" -N4 --endian=little "$lib" | tr -d ' '; }
names=(); offsets=()
at=32
while [ $((at + 36)) -le "$total" ]; do
  name=$(dd if="$lib" bs=1 skip="$at" count=32 status=none | tr -d '\0')
  [ -n "$name" ] || break
  names+=("$name"); offsets+=("$(le32 $((at + 32)))")
  at=$((at + 36))
done
printf '%-32s %10s %10s\n' NAME OFFSET SIZE
for i in "${!names[@]}"; do
  next=$total
  [ $((i + 1)) -lt ${#names[@]} ] && next=${offsets[$((i + 1))]}
  printf '%-32s %10s %10s\n' "${names[$i]}" "${offsets[$i]}" $((next - offsets[i]))
done
echo "${#names[@]} members, $total bytes"
