#!/usr/bin/env bash
# Peak memory of slbtool on a library of one large slide of small records (mostly 3-byte
# common-endpoint vectors, the records that cost a reader most per byte): verify and list check
# it as a stream, render and sheet draw it as they read it. Prints, per command, the median wall
# time, the peak resident size (wait4's ru_maxrss) and the size of the SVG it wrote, and checks
# the target: verify under 32 MiB. Then the parser's speed: verify of a larger slide against cat
# of it, in ns a byte (target at most 3).
#
#   bash bench/slides.sh
# Environment: SLIDES_BYTES (the slide's size, default 10485760), SLIDES_RUNS (default 5),
# SLIDES_VERIFY_BYTES (the slide of the parser's speed, default 104857600).
set -euo pipefail
. "$(dirname "$0")/common.sh"
if [ ! -x "$bin/slbtool" ]; then
  echo "bench: $bin/slbtool is missing; build first (bash bench/run.sh builds)" >&2
  exit 1
fi

bytes=${SLIDES_BYTES:-10485760}
runs=${SLIDES_RUNS:-5}
target_kib=$(( 32 * 1024 ))

bench_scratch
lib=$scratch/slides.slb
"$helpers/bench_makelib" records "$lib" 1 "$bytes"
"$bin/slbtool" verify "$lib" > /dev/null  # the library must be sound

echo "slbtool on one slide of $(size_of "$lib") bytes of small records ($runs runs each)"
printf '%-8s %9s %9s %12s\n' command "median s" "RSS KiB" "SVG bytes"
verify_rss=
for command in verify list render sheet; do
  case $command in
    verify|list) args=("$command" "$lib"); out= ;;
    render) out=$scratch/render.svg; args=(render "$lib" S0000001 "$out") ;;
    sheet) out=$scratch/sheet.svg; args=(sheet "$lib" "$out") ;;
  esac
  : > "$scratch/runs"
  for ((r = 1; r <= runs; r++)); do
    timed "$bin/slbtool" "${args[@]}" >> "$scratch/runs"
  done
  t=$(awk '{ print $1 }' "$scratch/runs" | median)
  rss=$(awk '{ print $2 }' "$scratch/runs" | maximum)
  svg=-
  if [ -n "$out" ]; then svg=$(size_of "$out"); rm -f -- "$out"; fi
  printf '%-8s %9.3f %9s %12s\n' "$command" "$t" "$rss" "$svg"
  [ "$command" = verify ] && verify_rss=$rss
done
printf 'slbtool verify peak memory: %s KiB (target under %s KiB: %s)\n' "$verify_rss" \
  "$target_kib" "$([ "$verify_rss" -lt "$target_kib" ] && echo met || echo missed)"

# The slide parser's speed: verify of one large slide of small records against cat of the same
# library, in turns, both from the page cache. Its own cost is verify's time less cat's.
vbytes=${SLIDES_VERIFY_BYTES:-104857600}
vlib=$scratch/verify.slb
"$helpers/bench_makelib" records "$vlib" 1 "$vbytes"
vsize=$(size_of "$vlib")
cat -- "$vlib" > /dev/null
: > "$scratch/verify.times"; : > "$scratch/cat.times"
for ((r = 1; r <= runs; r++)); do
  timed "$bin/slbtool" verify "$vlib" >> "$scratch/verify.times"
  timed cat -- "$vlib" >> "$scratch/cat.times"
done
awk -v b="$vsize" -v v="$(awk '{ print $1 }' "$scratch/verify.times" | median)" \
    -v c="$(awk '{ print $1 }' "$scratch/cat.times" | median)" 'BEGIN {
  ns = v * 1e9 / b
  printf "slbtool verify: %d bytes of small records, %.2f ns/B against cat %.2f ns/B (target <= 3 ns/B: %s)\n", \
    b, ns, c * 1e9 / b, (ns <= 3 ? "met" : "missed")
}'
rm -f -- "$vlib"
