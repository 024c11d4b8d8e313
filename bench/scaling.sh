#!/usr/bin/env bash
# How sldlibadd's cost grows with the library: by member count (small members) and by size
# (16 KiB members). Each library is made afresh, every run starts from a fresh copy of it
# (written out with sync, untimed), and the scratch files are removed as soon as a library is
# done. Prints the median wall time, the time per member and per byte, and the peak resident
# size against the bound largest old member + new member + 4 MiB; for the size series also the
# shell equivalent (see e2e.sh) and the tool/shell ratio.
#
#   bash bench/scaling.sh
# Environment: SCALE_COUNTS (default "1000 10000 100000"), SCALE_SMALL_BYTES (their member
# size, default 512), SCALE_SIZES_MIB (default "1 64 512"; 512 needs about 2.5 GiB of disk),
# SCALE_RUNS (default 7), NEW_MEMBER_BYTES (default 16384). With BENCH_DATA set, each series
# is also written as a table for bench/plot.sh: BENCH_DATA/scaling-count.dat and
# scaling-size.dat, one line a library (members, member bytes, library bytes, median, fastest
# and slowest run in s, peak RSS and bound in KiB, shell median in s or -, ratio or -).
set -euo pipefail
. "$(dirname "$0")/common.sh"

counts=${SCALE_COUNTS:-1000 10000 100000}
small=${SCALE_SMALL_BYTES:-512}
sizes=${SCALE_SIZES_MIB:-1 64 512}
runs=${SCALE_RUNS:-7}
new_bytes=${NEW_MEMBER_BYTES:-16384}
big_member=16384

bench_scratch
"$helpers/bench_makelib" random "$scratch/new.sld" "$new_bytes"
lib=$scratch/work.slb
tmp=$scratch/shell.tmp

# measure MEMBERS MEMBER_BYTES RUNS WITH_SHELL: one line of the table.
measure() {
  local members=$1 member_bytes=$2 n=$3 with_shell=$4
  "$helpers/bench_makelib" library "$scratch/pristine.slb" "$members" "$member_bytes"
  local bytes; bytes=$(size_of "$scratch/pristine.slb")
  : > "$scratch/tool"; : > "$scratch/shell"
  local r side sides
  for ((r = 1; r <= n; r++)); do
    # With the shell as well, the two sides take turns at going first.
    sides=tool
    if [ "$with_shell" = 1 ]; then
      if (( r % 2 )); then sides="tool shell"; else sides="shell tool"; fi
    fi
    for side in $sides; do
      cp -- "$scratch/pristine.slb" "$lib"; rm -f -- "$scratch/work.bak" "$tmp"; settle
      if [ "$side" = tool ]; then
        timed "$bin/sldlibadd" "$lib" "$scratch/new.sld" >> "$scratch/tool"
        if [ "$(size_of "$lib")" != $(( bytes + 36 + new_bytes )) ]; then
          echo "scaling.sh: sldlibadd left a library of the wrong size" >&2; exit 1
        fi
      else
        timed bash -c 'cp -- "$1" "$2" && cp -- "$1" "$3" && cat -- "$4" >> "$3" && sync -- "$3" && mv -f -- "$3" "$1"' \
          _ "$lib" "$scratch/work.bak" "$tmp" "$scratch/new.sld" >> "$scratch/shell"
      fi
    done
  done
  rm -f -- "$scratch/pristine.slb" "$lib" "$scratch/work.bak" "$tmp"
  local t rss bound shell ratio
  t=$(awk '{ print $1 }' "$scratch/tool" | median)
  rss=$(awk '{ print $2 }' "$scratch/tool" | maximum)
  bound=$(( (member_bytes + 1023) / 1024 + (new_bytes + 1023) / 1024 + 4096 ))
  if [ "$with_shell" = 1 ]; then
    shell=$(awk '{ print $1 }' "$scratch/shell" | median)
    ratio=$(paste -d' ' "$scratch/tool" "$scratch/shell" | awk '{ print $1 / $3 }' | median)
  else
    shell=-; ratio=-
  fi
  printf '%9s %8s %10s %9.4f %9.2f %8.3f %9s %9s %8s %6s\n' "$members" "$member_bytes" "$bytes" \
    "$t" "$(awk -v t="$t" -v m="$members" 'BEGIN { print t * 1e6 / m }')" \
    "$(awk -v t="$t" -v b="$bytes" 'BEGIN { print t * 1e9 / b }')" "$rss" "$bound" "$shell" "$ratio"
  if [ -n "$data_file" ]; then
    echo "$members $member_bytes $bytes $t $(awk '{ print $1 }' "$scratch/tool" | sort -g | head -n 1)" \
      "$(awk '{ print $1 }' "$scratch/tool" | maximum) $rss $bound $shell $ratio" >> "$data_file"
  fi
  last_time=$t
}

header() {
  printf '%9s %8s %10s %9s %9s %8s %9s %9s %8s %6s\n' members "member" "lib bytes" "median s" \
    "us/member" "ns/byte" "RSS KiB" "bound KiB" "shell s" ratio
}

# data_file: where measure() adds its line, when BENCH_DATA asks for the tables.
data_table() {
  data_file=
  [ -n "${BENCH_DATA:-}" ] || return 0
  mkdir -p "$BENCH_DATA"
  data_file=$BENCH_DATA/$1
  echo "# members member_bytes lib_bytes median_s min_s max_s rss_kib bound_kib shell_s ratio" > "$data_file"
}

echo "sldlibadd by member count ($small-byte members, $runs runs each)"
header
data_table scaling-count.dat
declare -A by_count
for c in $counts; do
  measure "$c" "$small" "$runs" 0
  by_count[$c]=$last_time
done
if [ -n "${by_count[10000]:-}" ] && [ -n "${by_count[100000]:-}" ]; then
  printf 'cost of 100000 members / cost of 10000 members: %.2f (target at most 12)\n' \
    "$(awk -v a="${by_count[100000]}" -v b="${by_count[10000]}" 'BEGIN { print a / b }')"
fi
echo
echo "sldlibadd by library size ($big_member-byte members)"
header
data_table scaling-size.dat
for s in $sizes; do
  measure $(( s * 1048576 / big_member )) "$big_member" "$runs" 1
done
