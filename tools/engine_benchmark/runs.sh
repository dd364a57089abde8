#!/bin/bash
# Runs the engine benchmark several times at two rasteriser threads and at all
# cores, and prints min / median / max of each figure.
#   tools/engine_benchmark/runs.sh [runs] [benchmark binary]
set -euo pipefail
if [ $# -gt 2 ] || { [ $# -ge 1 ] && ! [[ $1 =~ ^[1-9][0-9]{0,8}$ ]]; }; then
  echo "usage: runs.sh [runs [benchmark binary]]   (runs: a whole number, 1 or more)" >&2
  exit 64
fi
runs=${1:-5}
bin=${2:-build-rel/bin/engine_benchmark}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for threads in 2 all; do
  for ((i = 0; i < runs; ++i)); do
    if [ "$threads" = all ]; then
      env -u LP_NUM_THREADS SDL_VIDEODRIVER=offscreen "$bin"
    else
      SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=$threads "$bin"
    fi | sed -n "s/^engine_benchmark: \(2000 quads\|main screen\) *engine *\([0-9.]*\) fps, anchor *\([0-9.]*\) fps (over all turns), engine\/anchor \([0-9.]*\) .*$/$threads|\1|\2|\3|\4/p" >>"$out"
  done
done
summary() {  # label, field number, filter
  sort -t'|' -k"$2" -g | awk -F'|' -v f="$2" -v label="$1" '
    { v[NR] = $f } END { if (NR) printf "%-40s min %8.3f  median %8.3f  max %8.3f  (%d runs)\n", label, v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[NR], NR }'
}
for threads in 2 all; do
  for shape in "2000 quads" "main screen"; do
    grep "^$threads|$shape|" "$out" | summary "engine/anchor, $shape, threads $threads" 5
  done
  grep "^$threads|main screen|" "$out" | summary "engine fps, main screen, threads $threads" 3
  grep "^$threads|main screen|" "$out" | summary "anchor fps, main screen, threads $threads" 4
done
