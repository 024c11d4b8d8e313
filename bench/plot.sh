#!/usr/bin/env bash
# Draws the figures of one run of bench/run.sh as SVG plots with gnuplot:
#   scaling-count.svg  sldlibadd's time and peak memory against the member count
#   scaling-size.svg   the same against the library size, with the shell equivalent's time
#   e2e-ratios.svg     the paired ratios tool/shell of sldlibadd and blklibadd, with the target
#   goals.svg          each per-call and whole-library goal of the run (from summary.txt): what
#                      was measured as a share of its goal, 1 being the goal itself
# The bound of the peak memory (largest old member + new member + 4 MiB) is drawn beside it.
#
#   bash bench/plot.sh RESULTS_DIR    (the BENCH_OUT of the run: machine.txt and data/*.dat)
set -euo pipefail
results=${1:?usage: plot.sh RESULTS_DIR}
data=$results/data
if ! command -v gnuplot > /dev/null; then
  echo "plot.sh: gnuplot is missing (scripts/install-deps.sh installs gnuplot-nox)" >&2
  exit 1
fi
for f in scaling-count.dat scaling-size.dat e2e-slide.dat e2e-block.dat; do
  if [ ! -s "$data/$f" ]; then
    echo "plot.sh: $data/$f is missing; run bench/run.sh first" >&2
    exit 1
  fi
done
run=$(sed -n 's/^date: //p' "$results/machine.txt")
first() { awk '!/^#/ { print $'"$2"'; exit }' "$data/$1"; }  # a field of a table's first row
small=$(first scaling-count.dat 2)
big_kib=$(( $(first scaling-size.dat 2) / 1024 ))
library() { sed -n 's/^# library: [0-9]* members of [0-9]* bytes, //p' "$data/$1"; }
cores=$(sed -n 's/^cores (nproc): //p' "$results/machine.txt")

# What every plot shares: an SVG of 960 x 420 with two panels, or one.
common="set terminal svg size 960,420 dynamic enhanced font 'sans,12' background '#ffffff'
set grid lc rgb '#dddddd'
set key top left Left reverse box opaque width -6
set rmargin 5
set datafile missing '-'
set style line 1 lc rgb '#1f5fa8' lw 2 pt 7 ps 0.8
set style line 2 lc rgb '#c0392b' lw 2 pt 5 ps 0.8
set style line 3 lc rgb '#555555' lw 1.5 dt 2
set style line 4 lc rgb '#27864a' lw 2 pt 9 ps 0.8"

gnuplot <<EOF
$common
set output '$results/scaling-count.svg'
set multiplot layout 1,2 title "sldlibadd by member count ($small-byte members, median of the runs; run of $run, $cores cores)"
set logscale x
set logscale y
set xlabel 'members'
set ylabel 'wall time (s)'
plot '$data/scaling-count.dat' using 1:4:5:6 with yerrorlines ls 1 title 'sldlibadd (median, fastest to slowest run)'
unset logscale y
set ylabel 'peak resident size (KiB)'
set yrange [0:*]
set key top left
set offsets 0, 0, graph 0.25, 0
plot '$data/scaling-count.dat' using 1:7 with linespoints ls 1 title 'sldlibadd', \
     '' using 1:8 with lines ls 3 title 'bound: largest member + new member + 4 MiB'
unset multiplot
EOF

gnuplot <<EOF
$common
set output '$results/scaling-size.svg'
set multiplot layout 1,2 title "sldlibadd by library size ($big_kib KiB members, median of the runs; run of $run, $cores cores)"
set logscale x 2
set logscale y
set xlabel 'library size (MiB)'
set ylabel 'wall time (s)'
plot '$data/scaling-size.dat' using (\$3/1048576):4:5:6 with yerrorlines ls 1 title 'sldlibadd (median, fastest to slowest run)', \
     '' using (\$3/1048576):9 with linespoints ls 2 title 'shell: cp, cp, cat, sync, mv'
unset logscale y
set ylabel 'peak resident size (KiB)'
set yrange [0:*]
set key top left
set offsets 0, 0, graph 0.25, 0
plot '$data/scaling-size.dat' using (\$3/1048576):7 with linespoints ls 1 title 'sldlibadd', \
     '' using (\$3/1048576):8 with lines ls 3 title 'bound: largest member + new member + 4 MiB'
unset multiplot
EOF

median() { awk '!/^#/ { print $5 }' "$1" | sort -g | awk '{ v[NR] = $1 } END {
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
gnuplot <<EOF
$common
set output '$results/e2e-ratios.svg'
set title "The tools against the shell commands that do the same work, pair by pair (run of $run, $cores cores)"
set xlabel 'pair (the sides take turns at going first)'
set ylabel 'wall time tool / shell'
# Above the target, so that its line shows when every pair is below it.
set yrange [0:$(awk '!/^#/ && $5 > m { m = $5 } END { print (m > 1.3 ? m * 1.05 : 1.35) }' "$data/e2e-slide.dat" "$data/e2e-block.dat")]
set key bottom right box opaque
plot '$data/e2e-slide.dat' using 1:5 with points ls 1 title sprintf('sldlibadd, $(library e2e-slide.dat) library (median %.3f)', $(median "$data/e2e-slide.dat")), \
     '$data/e2e-block.dat' using 1:5 with points ls 4 title sprintf('blklibadd, $(library e2e-block.dat) library (median %.3f)', $(median "$data/e2e-block.dat")), \
     1.2 with lines ls 3 title 'target: at most 1.2'
EOF
# The goals that summary.txt reports, each as measured / goal (at most 1 meets it).
awk '
  function put(what, v, goal) { printf "\"%s\" %s %s %.4f\n", what, v, goal, v / goal }
  function after(re, skip) { if (!match($0, re)) return ""; return substr($0, RSTART + skip, RLENGTH - skip) + 0 }
  /own cost \/ the floor: median ratio/ { put("journal / cat + sync (<= 3)", after("median ratio [0-9.]+", 13), 3) }
  /run without a journal: [0-9.]+ s/ { put("run without a journal (<= 0.8 s)", after("journal: [0-9.]+", 9), 0.8) }
  /slbtool extract --all: [0-9]+ slides/ { extract = 1; next }
  extract && /slbtool [0-9.]+ s/ { extract = 0; put("extract --all (<= 2 s)", after("slbtool [0-9.]+", 8), 2) }
  /slbtool add \/ the floor: [0-9.]+/ { put("add / its floor (<= 2)", after("floor: [0-9.]+", 7), 2) }
  /slbtool create \/ cat: [0-9.]+/ { put("create --from / cat (<= 3)", after("cat: [0-9.]+", 5), 3) }
  /peak RSS [0-9]+ KiB \(target <= [0-9]+ KiB/ {
    put("create --from peak / its bound", after("RSS [0-9]+", 4), after("<= [0-9]+", 3)) }
  /slbtool verify: .* ns\/B against/ { put("verify, ns a byte (<= 3)", after("[0-9.]+ ns/B against", 0), 3) }
  /^sldlibadd: [0-9]+ members of 1024 bytes/ { many = 1; next }
  many && /median ratio tool\/shell/ { many = 0; last = $4 }
  END { if (last != "") put("sldlibadd, many / shell (<= 1.15)", last, 1.15) }
' "$results/summary.txt" > "$data/goals.dat" 2> /dev/null || true
if [ -s "$data/goals.dat" ]; then
  gnuplot <<EOF
$common
set output '$results/goals.svg'
set title "Each goal of the run: what was measured as a share of its goal (run of $run, $cores cores)"
set style fill solid 0.7 border -1
set boxwidth 0.6
set yrange [0:2.3]
set ylabel 'measured / goal (at most 1 meets it; cut at 2)'
set xtics rotate by -25 left noenhanced
set bmargin 9
set rmargin 22
set key top left box opaque
plot '$data/goals.dat' using 0:(\$4 > 2 ? 2 : \$4):xtic(1) with boxes ls 1 title 'measured / goal', \
     '' using 0:((\$4 > 2 ? 2 : \$4) + 0.08):2 with labels notitle, \
     1 with lines ls 2 title 'the goal'
EOF
  plots=" $results/goals.svg"
fi
echo "plots: $results/scaling-count.svg $results/scaling-size.svg $results/e2e-ratios.svg${plots:-}" >&2
