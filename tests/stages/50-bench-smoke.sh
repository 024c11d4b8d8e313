#!/usr/bin/env bash
# Keeps the benchmarks working: runs each of them once on tiny inputs (a few seconds), from the
# build that tests/run.sh made. The figures mean nothing here; the run must complete, every case
# must report, the end-to-end runs check the libraries the tools leave, and the plots are drawn.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d "${TMPDIR:-/tmp}/bench-smoke.XXXXXX")
trap 'rm -rf "$out"' EXIT
if ! BENCH_SMOKE=1 BENCH_NO_BUILD=1 BENCH_OUT="$out" BUILD_DIR="${BUILD_DIR:-$top/build}" \
    bash "$top/bench/run.sh" > "$out/log" 2>&1; then
  cat "$out/log"
  echo "bench smoke: bench/run.sh failed" >&2
  exit 1
fi
status=0
for want in "GetByte vs getc_unlocked" "BlockRead 36 vs fread 36" "ReadLine vs fgets" \
    "ReadAlloc 16384 B members" "PutByte vs fwrite 1" "BlockWrite 36 vs fwrite 36" \
    "sldlibadd: 8 members" "blklibadd: 8 members" "by member count" "by library size" \
    "slbtool verify peak memory" \
    "slbtool add: 20 slides" "the two libraries are byte for byte equal" "slbtool sheet: 20 slides to PNG" \
    "serve preview: wide arrow, 10,000 entities" "serve open: 2 openings of 160 entities" \
    "serve open: server memory" "serve preview: wide arrow over the session of 20 commands" \
    "sldlibadd: 100 members of 1024 bytes" \
    "hostsim journal: 200 drags" "the journal's own cost / the floor" "bytes of small records, " \
    "slbtool extract --all: 20 slides" "slbtool add / the floor" "slbtool create --from: 100 slides"; do
  if ! grep -q "$want" "$out/summary.txt"; then
    echo "bench smoke: the summary has no line with \"$want\"" >&2
    status=1
  fi
done
if [ "$(grep -c 'median ratio tool/shell' "$out/summary.txt")" != 3 ]; then
  echo "bench smoke: the end-to-end runs did not all report" >&2
  status=1
fi
for plot in scaling-count scaling-size e2e-ratios goals; do
  if ! grep -q '<svg' "$out/$plot.svg" 2>/dev/null || ! grep -q '<path' "$out/$plot.svg"; then
    echo "bench smoke: bench/plot.sh drew no $plot.svg" >&2
    status=1
  fi
done
[ "$status" = 0 ] || cat "$out/summary.txt"
[ "$status" = 0 ] && echo "bench smoke: every benchmark ran once"
exit "$status"
