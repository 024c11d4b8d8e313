#!/usr/bin/env bash
# slbtool on whole libraries: one `slbtool add` of COUNT slides of 1 KiB against COUNT runs of
# sldlibadd that build the same library, and `slbtool sheet` of that library to PNG.
#
#   bash bench/slbtool.sh [COUNT [RUNS]]
#
# Prints:
#   - the median wall time of RUNS runs of `slbtool add LIB S0001.sld ... SCOUNT.sld` on a new
#     empty library, and the total of COUNT runs of sldlibadd (one a slide, in the same order);
#     the target is the single run at least 50 times faster;
#   - the median of RUNS runs of sldlibadd adding one more slide to the final library; the
#     target is the single add no slower than 3 times that;
#   - that the two libraries are byte for byte equal (the script fails otherwise);
#   - the median wall time and the largest peak resident size of RUNS runs of
#     `slbtool sheet LIB sheet.png`, with the picture's size.
# Each timed run is assigned first (r=$(timed ...)), so that a failed run stops the script;
# `set -- $(timed ...)` alone would hide the status.
# Defaults: 1000 slides, 5 runs. Every run starts from a fresh copy, written out with sync first
# (untimed).
set -euo pipefail
. "$(dirname "$0")/common.sh"
count=${1:-1000}
runs=${2:-5}
if [ ! -x "$bin/slbtool" ]; then
  echo "bench: $bin/slbtool is missing; build first" >&2
  exit 1
fi

bench_scratch
cd "$scratch"
mkdir slides
"$helpers/bench_makelib" slides slides "$count"
files=(slides/S*.sld)
"$bin/slbtool" create empty.slb > /dev/null

# COUNT runs of sldlibadd, each timed; the last library is the one to match.
cp empty.slb seq.slb
settle
sequence_total=0
for f in "${files[@]}"; do
  r=$(timed "$bin/sldlibadd" seq.slb "$f")
  set -- $r
  sequence_total=$(awk -v a="$sequence_total" -v b="$1" 'BEGIN { printf "%.6f", a + b }')
done

# One sldlibadd run on the final library: one more slide.
mkdir -p extra
cp "${files[0]}" extra/EXTRA.sld
: > one.times
for ((i = 0; i < runs; i++)); do
  cp seq.slb one.slb
  settle
  r=$(timed "$bin/sldlibadd" one.slb extra/EXTRA.sld)
  set -- $r
  echo "$1" >> one.times
done
one=$(median < one.times)

# The single add, on a fresh empty library each time.
: > add.times
for ((i = 0; i < runs; i++)); do
  rm -f add.slb add.bak
  cp empty.slb add.slb
  settle
  r=$(timed "$bin/slbtool" add add.slb "${files[@]}")
  set -- $r
  echo "$1" >> add.times
done
add=$(median < add.times)
if ! cmp -s add.slb seq.slb; then
  echo "bench: the library of slbtool add differs from the one of $count sldlibadd runs" >&2
  cmp add.slb seq.slb >&2 || true
  exit 1
fi

awk -v n="$count" -v size="$(size_of "${files[0]}")" -v add="$add" -v seq="$sequence_total" \
    -v one="$one" -v lib="$(size_of add.slb)" 'BEGIN {
  printf "  slbtool add: %d slides of %d bytes (a %d-byte library)\n", n, size, lib
  printf "    one slbtool add %.4f s (median)   %d sldlibadd runs %.3f s in all\n", add, n, seq
  r = seq / add
  printf "    the runs / the single add: %.1f  (target >= 50: %s)\n", r, (r >= 50 ? "met" : "missed")
  q = add / one
  printf "    the single add / one sldlibadd run on the final library (%.4f s): %.2f  (target <= 3: %s)\n",
         one, q, (q <= 3 ? "met" : "missed")
  printf "    the two libraries are byte for byte equal\n"
}'

# The sheet of the library as PNG.
: > sheet.times
rss_max=0
for ((i = 0; i < runs; i++)); do
  rm -f sheet.png
  settle
  r=$(timed "$bin/slbtool" sheet add.slb sheet.png)
  set -- $r
  echo "$1" >> sheet.times
  [ "$2" -gt "$rss_max" ] && rss_max=$2
done
dims=$(od -An -tu1 -j16 -N8 sheet.png | awk '{ printf "%d x %d", $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
printf "  slbtool sheet: %d slides to PNG (%s pixels, %d bytes) %.3f s (median), peak RSS %d KiB\n" \
  "$count" "$dims" "$(size_of sheet.png)" "$(median < sheet.times)" "$rss_max"
