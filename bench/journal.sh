#!/usr/bin/env bash
# hostsim's journal against the floor of writing the same bytes: UML_INCHERITANCE with DRAGS
# cursor drags under its rubber band, run with and without a journal, and `cat` of that
# journal into a new file followed by `sync` of it (the journal's file is synced as well).
#
#   bash bench/journal.sh [DRAGS [PAIRS]]
#
# Each of PAIRS rounds runs the three in an order that turns from round to round, so that a
# drift of the machine hits them alike, and takes its ratio: (journal run - run without) /
# floor. Prints the medians of the three times and of the ratio, the journal's size, and the
# targets: the journal's own cost at most 3 times the floor, the run without a journal at most
# 0.8 s. Defaults: 20,000 drags, 11 rounds.
set -euo pipefail
. "$(dirname "$0")/common.sh"
drags=${1:-20000}
pairs=${2:-11}
plugin=$BUILD_DIR/plugins/umlkit.so
if [ ! -x "$bin/hostsim" ] || [ ! -e "$plugin" ]; then
  echo "bench: $bin/hostsim or $plugin is missing; build first" >&2
  exit 1
fi

bench_scratch
cd "$scratch"
# A cursor path that never comes back to a point: every drag draws the arrow anew.
awk -v n="$drags" 'BEGIN { print "point 0,0"
  for (i = 1; i <= n; i++) printf "drag %.3f,%.3f\n", 10 + i * 0.0137, 5 + 40 * sin(i / 500.0)
  print "point 100,50" }' > drags.answers
run_plain=("$bin/hostsim" --answers drags.answers "$plugin" UML_INCHERITANCE)
run_journal=("$bin/hostsim" --answers drags.answers --journal j.jsonl "$plugin" UML_INCHERITANCE)
run_floor=(sh -c 'cat j.jsonl > copy.jsonl && sync copy.jsonl')

"${run_journal[@]}" > /dev/null  # the journal that the floor copies
: > plain.times; : > journal.times; : > floor.times; : > ratio.times
for ((i = 0; i < pairs; i++)); do
  for k in 0 1 2; do
    case $(((i + k) % 3)) in
      0) settle; r=$(timed "${run_plain[@]}"); set -- $r; p=$1 ;;
      1) rm -f j.jsonl; settle; r=$(timed "${run_journal[@]}"); set -- $r; j=$1 ;;
      2) rm -f copy.jsonl; settle; r=$(timed "${run_floor[@]}"); set -- $r; f=$1 ;;
    esac
  done
  echo "$p" >> plain.times; echo "$j" >> journal.times; echo "$f" >> floor.times
  awk -v j="$j" -v p="$p" -v f="$f" 'BEGIN { printf "%.4f\n", (j - p) / f }' >> ratio.times
done
lines=$(wc -l < j.jsonl)
bytes=$(size_of j.jsonl)
ratio=$(median < ratio.times)
plain=$(median < plain.times)
awk -v d="$drags" -v l="$lines" -v b="$bytes" -v pl="$plain" -v jo="$(median < journal.times)" \
    -v fl="$(median < floor.times)" -v r="$ratio" -v n="$pairs" 'BEGIN {
  printf "  hostsim journal: %d drags of UML_INCHERITANCE, %d lines, %.1f MB (medians of %d rounds)\n", d, l, b / 1e6, n
  printf "    run without a journal %.3f s, with it %.3f s; cat + sync of the journal %.3f s\n", pl, jo, fl
  printf "    the journal'"'"'s own cost / the floor: median ratio %.2f  (target <= 3: %s)\n", r, (r <= 3 ? "met" : "missed")
  printf "    run without a journal: %.3f s  (target <= 0.8 s: %s)\n", pl, (pl <= 0.8 ? "met" : "missed")
}'
