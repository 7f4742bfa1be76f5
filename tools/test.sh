#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

# No include points from a lower layer to a higher one.
python3 tools/check-layers.py

build=${FENK_TEST_BUILD:-build/test}
jobs=$(nproc)
source tools/test-build-flags.sh
cmake -S . -B "$build" "${fenk_test_cmake_flags[@]}" >/dev/null
ninja -C "$build" -j "$jobs"
# tools/build-time.sh measures the build alone with this.
[ "${FENK_TEST_BUILD_ONLY:-0}" = 1 ] && exit 0

# Windows-only sources get a compile check with the MinGW cross compiler.
if [ -x tools/check-windows.sh ]; then bash tools/check-windows.sh; fi

# Test deadlines only guard against hangs: a machine with few cores gets
# longer ones (a test's own FENK_TEST_TIME_SCALE wins).
if [ "$jobs" -le 2 ]; then export FENK_TEST_TIME_SCALE=${FENK_TEST_TIME_SCALE:-3}; fi

# Tests that need a real X display (clipboard, screen grabs) find one here.
xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"

# The run command as a newcomer runs it: its own targets in a build folder of
# its own, the back end and the application under Xvfb up to the first frame.
if [ $# -eq 0 ]; then
  FENK_RUN_JOBS=$jobs bash tools/run.sh --smoke
fi

# The parsers of outside input: regression inputs always, then each fuzz
# target for a bounded time (FENK_FUZZ_SECONDS, 0 to skip fuzzing).
if [ $# -eq 0 ]; then
  FENK_FUZZ_SECONDS=${FENK_FUZZ_SECONDS:-20} FENK_FUZZ_JOBS=$jobs bash tools/fuzz.sh
fi
