#!/usr/bin/env bash
# slbtool's whole-library commands against the floor of the same work done by the shell, in
# pairs that take turns (ratios taken pair by pair, their median reported):
#
#   bash bench/wholelib.sh [EXTRACT_COUNT [ADD_COUNT [CREATE_COUNT [PAIRS]]]]
#
#   - `slbtool extract --all LIB DIR` of EXTRACT_COUNT slides (default 10,000) against `cp -r`
#     of the same folder (the floor without durability) and `cp -r` followed by `sync` of every
#     file and of the folder (one fsync a file and one of the directory); the target is the
#     extraction in at most 2 s at 10,000 slides;
#   - `slbtool add LIB S0001.sld ...` of ADD_COUNT slides of 1 KiB (default 1,000) on an empty
#     library against `cat` of the final library into a new file, `sync` of it, `mv` onto the
#     library and `sync .` (the same bytes with the same durability); target at most 2 times;
#   - `slbtool create NEW --from LIST` of CREATE_COUNT slides (default 100,000) against `cat` of
#     the listed files (through xargs); target at most 3 times, with a peak resident size of at
#     most 32 MiB + the largest member.
# Every run starts from a fresh state written out with sync first (untimed); the results of
# each slbtool run are compared with a reference (the script fails if they differ).
set -euo pipefail
. "$(dirname "$0")/common.sh"
extract_count=${1:-10000}
add_count=${2:-1000}
create_count=${3:-100000}
pairs=${4:-5}
if [ ! -x "$bin/slbtool" ]; then
  echo "bench: $bin/slbtool is missing; build first" >&2
  exit 1
fi

bench_scratch
cd "$scratch"
largest=$(( extract_count > add_count ? extract_count : add_count ))
largest=$(( largest > create_count ? largest : create_count ))
mkdir slides
"$helpers/bench_makelib" slides slides "$largest"
all=(slides/S*.sld)
member_bytes=$(size_of "${all[0]}")

# median_ratio FILE: the median of column 1 / column 2, one pair a line.
median_ratio() { awk '{ print $1 / $2 }' "$1" | median; }
col() { awk -v c="$1" '{ print $c }' "$2" | median; }

# --- extract --all -----------------------------------------------------------------------------
printf '%s\n' "${all[@]:0:extract_count}" > extract.list
"$bin/slbtool" create x.slb --from extract.list > /dev/null
"$bin/slbtool" extract --all x.slb ref > /dev/null
: > extract.times
for ((i = 0; i < pairs; i++)); do
  rm -rf out; settle
  r=$(timed "$bin/slbtool" extract --all x.slb out); set -- $r; tool=$1
  diff -r ref out > /dev/null || { echo "bench: extract --all wrote another folder" >&2; exit 1; }
  rm -rf out; settle
  r=$(timed cp -r ref out); set -- $r; plain=$1
  rm -rf out; settle
  r=$(timed bash -c 'cp -r ref out && sync out/* out'); set -- $r; synced=$1
  echo "$tool $plain $synced" >> extract.times
done
awk '{ print $1, $3 }' extract.times > extract.synced
awk -v n="$extract_count" -v tool="$(col 1 extract.times)" -v plain="$(col 2 extract.times)" \
    -v synced="$(col 3 extract.times)" -v r1="$(median_ratio extract.times)" \
    -v r2="$(median_ratio extract.synced)" -v pairs="$pairs" 'BEGIN {
  printf "  slbtool extract --all: %d slides, %d rounds taking turns\n", n, pairs
  printf "    slbtool %.3f s   cp -r %.3f s   cp -r + sync of each file and the folder %.3f s (medians)\n", tool, plain, synced
  printf "    slbtool / cp -r: %.2f   slbtool / cp -r + sync: %.2f (medians of the rounds)\n", r1, r2
  if (n == 10000) printf "    target <= 2 s for 10,000 slides: %s\n", (tool <= 2 ? "met" : "missed")
}'

# --- add ----------------------------------------------------------------------------------------
files=("${all[@]:0:add_count}")
"$bin/slbtool" create empty.slb > /dev/null
cp empty.slb ref.slb
"$bin/slbtool" add ref.slb "${files[@]}" > /dev/null
: > add.times
for ((i = 0; i < pairs; i++)); do
  rm -f add.slb add.bak; cp empty.slb add.slb; settle
  r=$(timed "$bin/slbtool" add add.slb "${files[@]}"); set -- $r; tool=$1
  cmp -s add.slb ref.slb || { echo "bench: slbtool add made another library" >&2; exit 1; }
  rm -f floor.slb; cp empty.slb floor.slb; settle
  r=$(timed bash -c 'cat ref.slb > floor.tmp && sync floor.tmp && mv floor.tmp floor.slb && sync .')
  set -- $r; floor=$1
  echo "$tool $floor" >> add.times
done
awk -v n="$add_count" -v size="$member_bytes" -v tool="$(col 1 add.times)" \
    -v floor="$(col 2 add.times)" -v r="$(median_ratio add.times)" -v pairs="$pairs" 'BEGIN {
  printf "  slbtool add: %d slides of %d bytes, %d pairs\n", n, size, pairs
  printf "    slbtool %.4f s   cat + sync + mv + sync . %.4f s (medians)\n", tool, floor
  printf "    slbtool add / the floor: %.2f (median of the pairs; target <= 2: %s)\n", r, (r <= 2 ? "met" : "missed")
}'

# --- create --from ------------------------------------------------------------------------------
printf '%s\n' "${all[@]:0:create_count}" > create.list
"$bin/slbtool" create ref-create.slb --from create.list > /dev/null
: > create.times
rss_max=0
for ((i = 0; i < pairs; i++)); do
  rm -f new.slb; settle
  r=$(timed "$bin/slbtool" create new.slb --from create.list); set -- $r; tool=$1
  [ "$2" -gt "$rss_max" ] && rss_max=$2
  cmp -s new.slb ref-create.slb || { echo "bench: slbtool create made another library" >&2; exit 1; }
  rm -f cat.out; settle
  r=$(timed bash -c 'xargs -d "\n" cat < create.list > cat.out'); set -- $r; floor=$1
  echo "$tool $floor" >> create.times
done
awk -v n="$create_count" -v bytes="$(size_of new.slb)" -v tool="$(col 1 create.times)" \
    -v floor="$(col 2 create.times)" -v r="$(median_ratio create.times)" -v rss="$rss_max" \
    -v member="$member_bytes" -v pairs="$pairs" 'BEGIN {
  bound = 32 * 1024 + member / 1024
  printf "  slbtool create --from: %d slides (a %d-byte library), %d pairs\n", n, bytes, pairs
  printf "    slbtool %.3f s   cat of the files %.3f s (medians)\n", tool, floor
  printf "    slbtool create / cat: %.2f (median of the pairs; target <= 3: %s)\n", r, (r <= 3 ? "met" : "missed")
  printf "    peak RSS %d KiB (target <= %d KiB, 32 MiB + the largest member: %s)\n", rss, bound, (rss <= bound ? "met" : "missed")
}'
