#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang), replays every regression
# input, then fuzzes each target for a bounded time from its seed corpus.
#   bash tools/fuzz.sh                 20 s per target (as CI runs it)
#   FENK_FUZZ_SECONDS=600 bash tools/fuzz.sh codec   one target, 10 minutes
# New inputs found are kept in build/fuzz/corpus/<target>; a crash writes its
# reproducer to build/fuzz/crashes/<target>/, to be added to
# tests/fuzz/regressions/<target>/ once mended.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FENK_FUZZ_BUILD:-build/fuzz}
seconds=${FENK_FUZZ_SECONDS:-20}
jobs=${FENK_FUZZ_JOBS:-$(nproc)}

cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
ninja -C "$build" -j "$jobs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/*_fuzz.cpp; do t=$(basename "$f" _fuzz.cpp); targets+=("$t"); done
fi

# Memory stays proportional to the input: a run over the limit is a finding.
limits=(-rss_limit_mb=1024 -malloc_limit_mb=512 -timeout=10)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

for t in "${targets[@]}"; do
  bin="$build/${t}_fuzz"
  if [ -d "tests/fuzz/regressions/$t" ] && [ -n "$(ls -A "tests/fuzz/regressions/$t")" ]; then
    echo "fuzz: $t: replaying regression inputs"
    if ! out=$("$bin" "${limits[@]}" tests/fuzz/regressions/"$t"/* 2>&1); then
      echo "$out" | tail -n 40
      exit 1
    fi
  fi
done

[ "$seconds" -gt 0 ] || exit 0
# One target per core at a time: each run is one process for a fixed time.
fuzz_one() {
  local t=$1 bin="$build/${1}_fuzz" corpus="$build/corpus/$1" crashes="$build/crashes/$1"
  mkdir -p "$corpus" "$crashes"
  "$bin" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
         -artifact_prefix="$crashes/" "$corpus" "tests/fuzz/corpus/$t" 2>&1 |
    grep -E "^(#[0-9]+ +DONE|stat::(number_of_executed_units|peak_rss_mb)|==[0-9]+==ERROR|SUMMARY)" || true
  if [ -n "$(ls -A "$crashes")" ]; then
    echo "crash inputs in $crashes"
    return 1
  fi
}
mkdir -p "$build/logs"
failed=0
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || failed=1; done
  echo "fuzz: $t: $seconds s"
  fuzz_one "$t" >"$build/logs/$t.log" 2>&1 &
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=1; done
for t in "${targets[@]}"; do sed "s/^/fuzz: $t: /" "$build/logs/$t.log" >&2; done
exit $failed
