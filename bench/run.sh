#!/usr/bin/env bash
# Builds the project and runs every benchmark: the buffered-file cases (Google Benchmark), the
# end-to-end runs of sldlibadd and blklibadd against the shell (also at 100,000 members of 1 KiB),
# hostsim's journal against writing its bytes (bench/journal.sh), the scaling series, slbtool's
# memory on a large slide (bench/slides.sh), slbtool on whole libraries (one add of 1,000
# slides against 1,000 sldlibadd runs; a sheet as PNG), slbtool's extract --all, add and
# create --from against the floors of the same work (bench/wholelib.sh), and hostsim serve in
# headless Chromium (a preview's latency; a page opened on a session of 1,000 commands, the
# server's memory). The
# figures go to standard output and to $BENCH_OUT (default build/bench-results): summary.txt,
# bufio.csv, machine.txt, the tables of the series in data/, and their plots (bench/plot.sh):
# scaling-count.svg, scaling-size.svg and e2e-ratios.svg.
#
#   bash bench/run.sh
# Environment:
#   BENCH_PAIRS       pairs of the end-to-end runs (default 21)
#   BENCH_LARGE=0     leaves out the 512 MiB library of the scaling series
#   BENCH_TMP         directory of the scratch files (default $TMPDIR or /tmp); the 512 MiB
#                     case needs about 2.5 GiB there, and every script removes its files
#   BENCH_SMOKE=1     tiny inputs and one run of everything, only to show that it all works
#   BENCH_NO_BUILD=1  uses the existing build in BUILD_DIR (default build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export BUILD_DIR=${BUILD_DIR:-$top/build}
out=${BENCH_OUT:-$BUILD_DIR/bench-results}
smoke=${BENCH_SMOKE:-0}

if [ "${BENCH_NO_BUILD:-0}" != 1 ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$BUILD_DIR" >/dev/null
  cmake --build "$BUILD_DIR" -j "${BENCH_JOBS:-8}" >/dev/null
fi
if [ ! -x "$BUILD_DIR/bench/bench_bufio" ]; then
  echo "bench: $BUILD_DIR/bench/bench_bufio was not built (is libbenchmark-dev installed?)" >&2
  exit 1
fi
mkdir -p "$out"
# The tables that bench/plot.sh draws.
export BENCH_DATA=$out/data
rm -rf "$BENCH_DATA"
summary=$out/summary.txt
: > "$summary"
say() { tee -a "$summary"; }

{
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "cores (nproc): $(nproc)"
  echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  echo "memory: $(free -h | awk '/^Mem:/ { print $2 }')"
  dev=$(df --output=source "${BENCH_TMP:-${TMPDIR:-/tmp}}" | tail -n 1)
  fs=$(df --output=fstype "${BENCH_TMP:-${TMPDIR:-/tmp}}" | tail -n 1)
  rota=$(lsblk -dno ROTA "$dev" 2>/dev/null | tr -d " " || true)
  echo "scratch: $dev ($fs, the kernel reports rotational=${rota:-unknown})"
  # An empty cache entry means the project's default, RelWithDebInfo (CMakeLists.txt).
  build_type=$(grep -m1 CMAKE_BUILD_TYPE: "$BUILD_DIR/CMakeCache.txt" | cut -d= -f2)
  echo "build: ${build_type:-RelWithDebInfo}, $(g++ --version | head -n 1)"
} > "$out/machine.txt"
say < "$out/machine.txt"

if [ "$smoke" = 1 ]; then
  export BENCH_FILE_BYTES=65536
  gbench_args=(--benchmark_min_time=0.001)
  pairs=1; e2e_size=(8 1024)
  export SCALE_COUNTS="10 100" SCALE_SIZES_MIB="1" SCALE_RUNS=1
  many_members=100; journal_drags=200
  export SLIDES_BYTES=65536 SLIDES_RUNS=1 SLIDES_VERIFY_BYTES=65536
  slbtool_args=(20 1)
  wholelib_args=(20 20 100 1)
else
  # Repetitions in random order, so that a drift of the machine's speed hits every case alike.
  gbench_args=(--benchmark_min_time=0.5 --benchmark_repetitions=7
               --benchmark_enable_random_interleaving=true
               --benchmark_report_aggregates_only=true)
  pairs=${BENCH_PAIRS:-21}; e2e_size=(4096 16384)
  many_members=100000; journal_drags=20000
  slbtool_args=(1000 5)
  wholelib_args=(10000 1000 100000 5)
  if [ "${BENCH_LARGE:-1}" = 0 ]; then export SCALE_SIZES_MIB="1 64"; fi
fi

echo | say
echo "== buffered files (Google Benchmark; ratios of the medians' bytes per second)" | say
"$BUILD_DIR/bench/bench_bufio" "${gbench_args[@]}" --benchmark_out="$out/bufio.csv" \
  --benchmark_out_format=csv
if grep -q ',true,' "$out/bufio.csv"; then
  echo "bench: a benchmark case reported an error (see $out/bufio.csv)" >&2
  exit 1
fi
awk -F, -v smoke="$smoke" '
  /^"BM_/ {
    name = $1; gsub(/"/, "", name)
    if (smoke != 1) { if (name !~ /_median$/) next; sub(/_median$/, "", name) }
    rate[name] = $6
  }
  function row(what, ours, theirs, target,   r) {
    if (!(ours in rate) || !(theirs in rate)) { printf "  %-42s missing\n", what; bad = 1; return }
    r = rate[ours] / rate[theirs]
    printf "  %-42s %8.1f MB/s vs %8.1f MB/s  ratio %.2f", what, rate[ours] / 1e6, rate[theirs] / 1e6, r
    if (target != "") printf "  (target >= %s: %s)", target, ((r >= target) ? "met" : "missed")
    printf "\n"
  }
  END {
    row("GetByte vs getc_unlocked", "BM_GetByte_input_buffer", "BM_GetByte_getc_unlocked", 0.8)
    row("BlockRead 36 vs fread 36", "BM_BlockRead36_input_buffer", "BM_BlockRead36_fread", 0.8)
    row("ReadLine vs fgets", "BM_ReadLine_input_buffer", "BM_ReadLine_fgets", "")
    split("16384 1048576 8388608", m, " ")
    for (i = 1; i <= 3; i++)
      row("ReadAlloc " m[i] " B members vs malloc+fread", "BM_ReadAlloc_input_buffer/" m[i],
          "BM_ReadAlloc_fread/" m[i], 0.8)
    row("PutByte vs fwrite 1", "BM_Put_output_buffer/1", "BM_Put_fwrite/1", "")
    row("PutByte vs putc_unlocked", "BM_Put_output_buffer/1", "BM_Put_putc_unlocked", "")
    row("Put32 vs fwrite 4", "BM_Put_output_buffer/4", "BM_Put_fwrite/4", "")
    row("BlockWrite 36 vs fwrite 36", "BM_Put_output_buffer/36", "BM_Put_fwrite/36", "")
    exit bad
  }' "$out/bufio.csv" | say

echo | say
echo "== end to end: the tools against the shell" | say
bash bench/e2e.sh slide "${e2e_size[@]}" "$pairs" | say
bash bench/e2e.sh block "${e2e_size[@]}" "$pairs" | say
# The per-member costs: many members of 1 KiB (target: at most 1.15 times the shell).
BENCH_DATA= bash bench/e2e.sh slide "$many_members" 1024 "$pairs" | say

echo | say
echo "== hostsim's journal against writing the same bytes" | say
bash bench/journal.sh "$journal_drags" "$([ "$smoke" = 1 ] && echo 1 || echo 11)" | say

echo | say
echo "== scaling" | say
bash bench/scaling.sh | say

echo | say
echo "== slbtool on a large slide" | say
bash bench/slides.sh | say
echo | say
echo "== slbtool on whole libraries" | say
bash bench/slbtool.sh "${slbtool_args[@]}" | say
echo | say
echo "== slbtool's whole-library commands against their floors" | say
bash bench/wholelib.sh "${wholelib_args[@]}" | say
echo | say
echo "== hostsim serve: a pointer move to its preview (headless Chromium)" | say
if "$BUILD_DIR/bin/hostsim" serve --help > /dev/null 2>&1 && command -v node > /dev/null; then
  bash scripts/browser-harness.sh
  KORVANE_BUILD="$BUILD_DIR" node bench/serve_preview.mjs "$([ "$smoke" = 1 ] && echo 5 || echo 500)" | say
  echo | say
  echo "== hostsim serve: a page opened on a long session, the server's memory (headless Chromium)" | say
  if [ "$smoke" = 1 ]; then serve_open=(20 2 5); else serve_open=(1000 20 500); fi
  KORVANE_BUILD="$BUILD_DIR" node bench/serve_open.mjs "${serve_open[@]}" | say
else
  echo "  skipped: this hostsim has no browser host, or there is no node" | say
fi
echo | say
bash bench/plot.sh "$out" 2>&1 | say
echo "figures saved in $out" >&2
