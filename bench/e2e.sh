#!/usr/bin/env bash
# The end-to-end benchmark of one append tool against the shell commands that do the same work
# with the same durability, run by run in alternation on a library in the page cache.
#
#   bash bench/e2e.sh slide|block [MEMBERS [MEMBER_BYTES [PAIRS]]]
#
# slide: sldlibadd LIB NEW.sld   against   cp LIB LIB.bak; cp LIB TMP; cat NEW >> TMP;
#                                          sync TMP; mv TMP LIB
# block: blklibadd LIB NEW.dxs   against   gzip NEW.dxs and the same commands with NEW.dxs.gz
# A third side, "shell+dir", adds `sync DIR` after the move: the tool also syncs the directory
# that holds the library, so this is the shell with the tool's full durability.
#
# Every run starts from a fresh copy of the library (written out with sync, untimed). Prints the
# median of the paired ratios tool/shell, the median wall time of each side and each side's
# largest peak resident size (wait4's ru_maxrss of the largest process in the command's tree).
# Defaults: 4096 members of 16 KiB (a 64 MiB library), 21 pairs. With BENCH_DATA set, the pairs
# are also written to BENCH_DATA/e2e-slide.dat or e2e-block.dat for bench/plot.sh: one line a
# pair (pair, tool s, shell s, shell+dir s, tool/shell, tool/shell+dir).
set -euo pipefail
. "$(dirname "$0")/common.sh"

kind=${1:?usage: e2e.sh slide|block [MEMBERS [MEMBER_BYTES [PAIRS]]]}
members=${2:-4096}
member_bytes=${3:-16384}
pairs=${4:-21}
new_bytes=${NEW_MEMBER_BYTES:-16384}

bench_scratch
case $kind in
  slide) lib=$scratch/work.slb; ext=sld; tool=sldlibadd; block= ;;
  block) lib=$scratch/work.dxl; ext=dxs; tool=blklibadd; block=block ;;
  *) echo "e2e.sh: the kind is slide or block" >&2; exit 2 ;;
esac
pristine=$scratch/pristine.lib
"$helpers/bench_makelib" library "$pristine" "$members" "$member_bytes" $block
if [ "$kind" = slide ]; then
  "$helpers/bench_makelib" random "$scratch/new.orig" "$new_bytes"
else
  "$helpers/bench_makelib" text "$scratch/new.orig" "$new_bytes"
fi
new=$scratch/new.$ext
bak=${lib%.*}.bak
tmp=$scratch/shell.tmp
old_length=$(size_of "$pristine")

# Puts the library (and the member file) back as they were before any run.
reset() {
  cp -- "$pristine" "$lib"
  cp -- "$scratch/new.orig" "$new"
  rm -f -- "$bak" "$tmp" "$new.gz"
  settle
}

run_tool() { timed "$bin/$tool" "$lib" "$new"; }
shell_steps='cp -- "$1" "$2" && cp -- "$1" "$3" && cat -- "$4" >> "$3" && sync -- "$3" && mv -f -- "$3" "$1"'
run_shell() {
  if [ "$kind" = slide ]; then
    timed bash -c "$shell_steps" _ "$lib" "$bak" "$tmp" "$new"
  else
    timed bash -c "gzip -- \"\$4\" && set -- \"\$1\" \"\$2\" \"\$3\" \"\$4.gz\" && $shell_steps" \
      _ "$lib" "$bak" "$tmp" "$new"
  fi
}
run_shell_dir() {
  if [ "$kind" = slide ]; then
    timed bash -c "$shell_steps"' && sync -- "$5"' _ "$lib" "$bak" "$tmp" "$new" "$scratch"
  else
    timed bash -c "gzip -- \"\$4\" && set -- \"\$1\" \"\$2\" \"\$3\" \"\$4.gz\" \"\$5\" && $shell_steps"' && sync -- "$5"' \
      _ "$lib" "$bak" "$tmp" "$new" "$scratch"
  fi
}

# The tool's result must be the old library, one more directory entry and the member.
check_tool() {
  local member
  if [ "$kind" = slide ]; then member=$new_bytes; else member=$(( $(size_of "$new.gz") + 8 )); fi
  local want=$(( old_length + 36 + member )) got
  got=$(size_of "$lib")
  if [ "$got" != "$want" ]; then
    echo "e2e.sh: $tool left a library of $got bytes, not $want" >&2
    exit 1
  fi
}

: > "$scratch/tool" ; : > "$scratch/shell" ; : > "$scratch/shelldir"
for ((i = 1; i <= pairs; i++)); do
  # Alternate which side goes first, so neither always runs on a machine the other just warmed.
  if (( i % 2 )); then order="tool shell shelldir"; else order="shelldir shell tool"; fi
  for side in $order; do
    reset
    case $side in
      tool) run_tool >> "$scratch/tool"; check_tool ;;
      shell) run_shell >> "$scratch/shell" ;;
      shelldir) run_shell_dir >> "$scratch/shelldir" ;;
    esac
  done
done

col() { awk -v c="$2" '{ print $c }' "$scratch/$1"; }
ratios() { paste -d' ' "$scratch/tool" "$scratch/$1" | awk '{ printf "%.6f\n", $1 / $3 }'; }
lib_mib=$(awk -v b="$old_length" 'BEGIN { printf "%.1f", b / 1048576 }')
if [ -n "${BENCH_DATA:-}" ]; then
  mkdir -p "$BENCH_DATA"
  { echo "# library: $members members of $member_bytes bytes, $lib_mib MiB"
    echo "# pair tool_s shell_s shelldir_s tool/shell tool/shell+dir"
    paste -d' ' "$scratch/tool" "$scratch/shell" "$scratch/shelldir" |
      awk '{ printf "%d %s %s %s %.6f %.6f\n", NR, $1, $3, $5, $1 / $3, $1 / $5 }'
  } > "$BENCH_DATA/e2e-$kind.dat"
fi
largest_kib=$(( (member_bytes + 1023) / 1024 ))
if [ "$kind" = slide ]; then new_kib=$(( (new_bytes + 1023) / 1024 )); else new_kib=$(( ($(size_of "$new.gz") + 8 + 1023) / 1024 )); fi
bound_kib=$(( largest_kib + new_kib + 4096 ))
printf '%s: %s members of %s bytes (%s MiB), new member %s bytes, %s pairs\n' \
  "$tool" "$members" "$member_bytes" "$lib_mib" "$new_bytes" "$pairs"
printf '  median ratio tool/shell      %.3f   (tool/shell+dir %.3f)\n' \
  "$(ratios shell | median)" "$(ratios shelldir | median)"
printf '  median wall  tool %.4f s   shell %.4f s   shell+dir %.4f s\n' \
  "$(col tool 1 | median)" "$(col shell 1 | median)" "$(col shelldir 1 | median)"
printf '  peak RSS     tool %s KiB   shell %s KiB   bound %s KiB (largest old member + new member + 4 MiB)\n' \
  "$(col tool 2 | maximum)" "$(col shell 2 | maximum)" "$bound_kib"
# What the program occupies before it touches a library: its usage text only.
usage_kib=$("$helpers/bench_exec" -- "$bin/$tool" | awk '{ print $2 }')
printf '  %s printing its usage only: %s KiB\n' "$tool" "$usage_kib"
