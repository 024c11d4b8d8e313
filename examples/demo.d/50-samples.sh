#!/usr/bin/env bash
# The sample commands plug-in in the stand-in host: a pie chart and a bar chart, each drawn
# from scripted answers into an SVG picture (with the host's journal of every call beside it).
set -euo pipefail
plugin=$KORVANE_PLUGINS/samplecmds.so

cat > piechart.answers <<'ANSWERS'
double 5      # radius of the pie
int 4         # number of segments
point 0,0     # centre
double 40
double 25
double 20
double 15
ANSWERS
echo "--- PIECHART: four slices of 40, 25, 20 and 15 per cent"
"$KORVANE_BIN/hostsim" --answers piechart.answers --journal piechart.jsonl --svg piechart.svg \
  "$plugin" PIECHART

cat > barchart.answers <<'ANSWERS'
int 6            # number of bars
kword HORIZONTAL
point 0,0        # start point
double 1         # distance along the X axis
double 2
double 3.5
double 5
double 4
double 2.5
double 1.5
string Sales 2026
ANSWERS
echo
echo "--- BARCHART: six horizontal bars with a title"
"$KORVANE_BIN/hostsim" --answers barchart.answers --journal barchart.jsonl --svg barchart.svg \
  "$plugin" BARCHART

echo
echo "Pictures: $PWD/piechart.svg and $PWD/barchart.svg"
