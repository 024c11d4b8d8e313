#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a bounded number
# of runs, all at once. A crash, a failed check, a hang (an input that takes over 10 s) or a
# leak fails the stage. Set KORVANE_FUZZ_RUNS (runs per target) and KORVANE_FUZZ_SECONDS (the
# cap per target) to fuzz longer; new inputs that widen coverage are kept in fuzz-out/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
if ! command -v clang++ > /dev/null; then
  echo "30-fuzz: clang++ is missing (scripts/install-deps.sh installs clang)" >&2
  exit 1
fi
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ > /dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_libreader fuzz_input_buffer fuzz_slide fuzz_gzip \
  fuzz_answers fuzz_dxf slbtool

out=$top/fuzz-out
mkdir -p "$out"
# The real libraries of the shared test data seed the reader too, when they are here; they
# stay outside the project.
# KORVANE_REAL_DATA names another copy of that folder.
real=${KORVANE_REAL_DATA:-$top/../shared/testdata/real}
extra=()
slides=()
if [ -d "$real" ]; then
  mkdir -p "$out/shared-seeds"
  find "$real" -iname '*.slb' -exec cp {} "$out/shared-seeds/" \;
  extra=("$out/shared-seeds")
  # Their slides seed the slide reader, one file a member, a folder a library (libFuzzer reads
  # the folders below a corpus folder too).
  rm -rf "$out/shared-slides" && mkdir -p "$out/shared-slides"
  for library in "$out"/shared-seeds/*; do
    build-fuzz/bin/slbtool extract --all --raw "$library" \
      "$out/shared-slides/$(basename "$library")" > /dev/null || true
  done
  slides=("$out/shared-slides")
fi

run_target() {  # name runs max_len seed-dirs...
  local name=$1 runs=$2 max_len=$3
  shift 3
  mkdir -p "$out/$name/corpus" "$out/$name/artifacts"
  "build-fuzz/fuzz/fuzz_$name" -runs="$runs" -max_total_time="${KORVANE_FUZZ_SECONDS:-150}" \
    -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$out/$name/artifacts/" "$out/$name/corpus" "$@" > "$out/$name/log" 2>&1
}

run_target libreader "${KORVANE_FUZZ_RUNS:-500000}" 70000 fuzz/corpus/libreader "${extra[@]}" &
pids=("libreader:$!")
run_target input_buffer "${KORVANE_FUZZ_RUNS:-200000}" 4096 fuzz/corpus/input_buffer &
pids+=("input_buffer:$!")
run_target slide "${KORVANE_FUZZ_RUNS:-60000}" 8192 fuzz/corpus/slide "${slides[@]}" &
pids+=("slide:$!")
run_target gzip "${KORVANE_FUZZ_RUNS:-100000}" 8192 fuzz/corpus/gzip &
pids+=("gzip:$!")
run_target answers "${KORVANE_FUZZ_RUNS:-300000}" 2048 fuzz/corpus/answers &
pids+=("answers:$!")
run_target dxf "${KORVANE_FUZZ_RUNS:-200000}" 16384 fuzz/corpus/dxf &
pids+=("dxf:$!")
status=0
for job in "${pids[@]}"; do
  name=${job%%:*}
  if wait "${job##*:}"; then
    echo "fuzz_$name: $(grep -E '^Done [0-9]+ runs' "$out/$name/log"), $(grep -c . < <(ls "$out/$name/corpus")) inputs in its corpus, $(grep -oE 'cov: [0-9]+' "$out/$name/log" | tail -1)"
  else
    echo "fuzz_$name FAILED; its log:" >&2
    tail -60 "$out/$name/log" >&2
    ls -l "$out/$name/artifacts" >&2
    status=1
  fi
done
exit $status
