#!/usr/bin/env bash
# Builds the release benchmarks and prints every figure that has a goal
# against that goal, met or not, in one table (the goals are written beside
# the benchmarks, bench/micro/*_bench.cpp, FENK_GOAL_AT_MOST/AT_LEAST).
#
#   bash tools/bench.sh [--all] [--cores LIST] [--hogs N] [--build DIR] [filter]
#
#   --all         every benchmark, not only those with goals
#   --cores LIST  run on these cores only, as taskset takes them (e.g. 0,1)
#   --hogs N      busy loops kept running on those cores meanwhile (default 0;
#                 "--cores 0,1 --hogs 2" is a loaded two-core machine)
#   --build DIR   the build folder (default build/bench, RelWithDebInfo)
#   filter        a --benchmark_filter regex: only the benchmarks it picks run
#
# The full output (each benchmark's own line with all its counters) is kept
# in <build>/bench-output.txt; the table is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

all=0 cores="" hogs=0 build=build/bench
while [ $# -gt 0 ]; do
  case "$1" in
    --all) all=1; shift ;;
    --cores) cores=$2; shift 2 ;;
    --hogs) hogs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --*) echo "bench: unknown argument $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
filter=${1:-}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENK_TESTS=OFF >/dev/null
fi
ninja -C "$build" -j3 fenk_bench >/dev/null || { echo "bench: the build failed (ninja -C $build fenk_bench)" >&2; exit 1; }

args=()
[ "$all" = 1 ] || args+=(--goals_only)
[ -z "$filter" ] || args+=("--benchmark_filter=$filter")

pin=()
if [ -n "$cores" ]; then
  pin=(taskset -c "$cores")
fi
hog_pids=()
stop_hogs() {
  for p in "${hog_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${hog_pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap stop_hogs EXIT
for _ in $(seq "$hogs"); do
  "${pin[@]}" sh -c 'while :; do :; done' &
  hog_pids+=($!)
done

out="$build/bench-output.txt"
# Run from the program's folder: the chat benchmarks load the stand-in core beside it.
(cd "$build/bin" && QT_QPA_PLATFORM=offscreen "${pin[@]}" ./fenk_bench "${args[@]}") >"$out" 2>&1 || true
# The table: everything from its heading on.
if grep -q '^Goals ' "$out"; then
  sed -n '/^Goals /,$p' "$out"
else
  tail -20 "$out"
  echo "bench: no goal table (see $out)" >&2
  exit 1
fi
