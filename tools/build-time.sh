#!/usr/bin/env bash
# Measures a cold run of tools/test.sh: a fresh build folder and an empty
# compiler cache, then prints the CPU time (user + system of every process of
# the run) and the wall time, and the costliest build steps from .ninja_log.
#
#   bash tools/build-time.sh [--cores N | --cpus LIST] [--build-only] [--dir DIR] [--top N]
#
#   --cores N     pin the run to the first N cores (taskset), as on an N-core machine
#   --cpus LIST   pin it to these cores instead (taskset's list, e.g. 2,3), so two
#                 runs can be compared side by side on one machine
#   --build-only  stop after the build (no Windows check, no tests)
#   --dir DIR     build folder (default build/cold; emptied first)
#   --top N       how many of the costliest steps to list (default 15)
#
# The CPU time is the figure to compare between machines and runs: the wall
# time also depends on what else the machine is doing.
set -euo pipefail
cd "$(dirname "$0")/.."

cores="" cpus="" build_only=0 dir=build/cold top=15
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --build-only) build_only=1; shift ;;
    --dir) dir=$2; shift 2 ;;
    --top) top=$2; shift 2 ;;
    *) echo "build-time: unknown argument $1" >&2; exit 2 ;;
  esac
done

bash tools/setup.sh
rm -rf "$dir"
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT

pin=()
if [ -n "$cpus" ]; then
  pin=(taskset -c "$cpus")
  cores=$(taskset -c "$cpus" nproc)
elif [ -n "$cores" ]; then
  pin=(taskset -c "0-$((cores - 1))")
fi

log="$dir.log"
mkdir -p "$(dirname "$log")"
echo "build-time: cold run in $dir${cores:+ pinned to $cores cores}, log in $log"
echo "build-time: load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# bash's time keyword counts the children the run waited for: every compiler,
# linker and test process.
TIMEFORMAT='%R %U %S'
set +e
{ time CCACHE_DIR="$cache" FENK_TEST_BUILD="$dir" FENK_TEST_BUILD_ONLY=$build_only \
    "${pin[@]}" bash tools/test.sh >"$log" 2>&1 ; } 2>"$dir.time"
status=$?
set -e
read -r wall user sys <"$dir.time"

echo "build-time: load after: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -f "$dir/.ninja_log" ]; then
  echo "build-time: costliest build steps (wall seconds while running in parallel):"
  # One step with several outputs has one line per output: count it once.
  # (head closes the pipe early; that is not a failure of the run.)
  awk -F'\t' 'NR > 1 && !seen[$1 FS $2]++ { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' \
    "$dir/.ninja_log" | sort -rn | head -n "$top" || true
  steps=$(awk -F'\t' 'NR > 1 && !seen[$1 FS $2]++' "$dir/.ninja_log" | wc -l)
  echo "build-time: $steps build steps"
fi
echo "build-time: warnings in the log: $(grep -c 'warning:' "$log" || true)"
awk -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN {
  printf "build-time: wall %.1f min, CPU %.1f min (user %.1f + system %.1f)\n",
         w / 60, (u + s) / 60, u / 60, s / 60 }'
[ $status -eq 0 ] || echo "build-time: the run failed (status $status), see $log"
exit $status
