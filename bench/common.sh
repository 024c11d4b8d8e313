# Shared by the end-to-end benchmark scripts: where the programs and the benchmark helpers are,
# a scratch directory that is removed on exit, and small statistics helpers.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$top/build}
bin=$BUILD_DIR/bin
helpers=$BUILD_DIR/bench
for tool in "$helpers/bench_exec" "$helpers/bench_makelib" "$bin/sldlibadd" "$bin/blklibadd"; do
  if [ ! -x "$tool" ]; then
    echo "bench: $tool is missing; build first (bash bench/run.sh builds)" >&2
    exit 1
  fi
done

# A fresh scratch directory under BENCH_TMP (default $TMPDIR or /tmp), removed on exit.
bench_scratch() {
  local base=${BENCH_TMP:-${TMPDIR:-/tmp}}
  scratch=$(mktemp -d "$base/korvane-bench.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
}

# median < numbers, one a line
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "nan"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# max < numbers, one a line
maximum() { sort -g | tail -n 1; }

# Runs one timed command: bench_exec's "wall rss status" line, failing on a non-zero status.
# The command's output goes to $scratch/last.log.
timed() {
  local line
  line=$("$helpers/bench_exec" -o "$scratch/last.log" -- "$@")
  set -- $line
  if [ "$3" != 0 ]; then
    echo "bench: the command failed with status $3; its output:" >&2
    tail -c 2000 "$scratch/last.log" >&2
    exit 1
  fi
  echo "$1 $2"
}

size_of() { stat -c %s "$1"; }

# Writes dirty pages out so that no run pays for the writeback of the one before.
settle() { sync; }
