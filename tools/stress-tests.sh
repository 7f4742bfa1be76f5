#!/usr/bin/env bash
# Runs the test suites again and again on a few cores while a CPU hog keeps the
# same cores busy, as on a loaded two-core machine, and lists every test that
# failed at least once: its suite, how often, and its message.
#
#   bash tools/stress-tests.sh [--runs N] [--cores LIST] [--hogs N] [--build DIR]
#                              [--reports DIR] [suite ...]
#
#   --runs N      how many runs of the suites (default 5)
#   --cores LIST  the cores for the tests and the hog, as taskset takes them
#                 (default 0,1)
#   --hogs N      busy loops on those cores (default: one per core)
#   --build DIR   the test build (default build/test; tools/test.sh builds it,
#                 FENK_TEST_BUILD_ONLY=1 to build only)
#   --reports DIR where the runs' reports and the entries' profiles go
#                 (default <build>/stress; emptied first)
#   suite ...     ctest names (tests/<suite>); default all
#
# Each run's reports stay in <reports>/run-<n>/ (GoogleTest XML, ctest output).
# Two invocations may share one build on other cores, each with reports of
# its own: the entries' profiles live in the reports folder, not the build.
# Test deadlines are stretched 4 times (FENK_TEST_TIME_SCALE) unless set.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5 cores=0,1 hogs="" build=build/test out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --hogs) hogs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --reports) out=$2; shift 2 ;;
    --*) echo "stress-tests: unknown argument $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
suites=("$@")

[ -f "$build/CTestTestfile.cmake" ] ||
  { echo "stress-tests: no test build in $build (FENK_TEST_BUILD_ONLY=1 bash tools/test.sh)" >&2; exit 2; }
ncores=$(taskset -c "$cores" nproc)
[ -n "$hogs" ] || hogs=$ncores

filter=()
if [ ${#suites[@]} -gt 0 ]; then
  # A suite's entries are <suite> or <suite>-1 .. <suite>-N.
  filter=(-R "^($(IFS='|'; echo "${suites[*]}"))(-[0-9]+)?\$")
fi

hog_pids=()
stop_hogs() {
  for p in "${hog_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${hog_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  hog_pids=()
}
trap stop_hogs EXIT
for _ in $(seq "$hogs"); do
  taskset -c "$cores" sh -c 'while :; do :; done' &
  hog_pids+=($!)
done

# Every failed test case of the first N runs, then the suites that ended
# without a report of their failure (a crash, a sanitizer report, a time-out).
summary() {
  python3 - "$out" "$1" <<'EOF'
import glob, os, re, sys
import xml.etree.ElementTree as ET

out, runs = sys.argv[1], int(sys.argv[2])
failed = {}   # (suite, test) -> [(run, message)]

def suite_of(entry):
    # ctest entries are <suite> or <suite>-<n> (its shards); reports are
    # named after the entry, or <suite>_tests in a run by hand.
    entry = re.sub(r"_tests$", "", entry)
    return re.sub(r"-\d+$", "", entry)

# The first telling line of an entry's output in the ctest log: a sanitizer's
# report, a crash, a fatal error.
def cause(text, entry):
    start = re.search(rf"^\s*\d+/\d+ Test\s+#\d+: {re.escape(entry)} .*$", text, re.M)
    if not start:
        return "no output"
    end = re.search(r"^\s*(Start\s+\d+:|\d+/\d+ Test\s+#)", text[start.end():], re.M)
    output = text[start.end():start.end() + end.start()] if end else text[start.end():]
    telling = re.compile(r"Tracer caught|ERROR: \w+Sanitizer|SUMMARY: \w+Sanitizer|runtime error:"
                         r"|terminate called|Segmentation fault|Aborted|FATAL|deadline")
    for line in output.splitlines():
        if telling.search(line):
            return line.strip()[:300]
    return "no telling line"

for run in range(1, runs + 1):
    dir = os.path.join(out, f"run-{run}")
    reported = set()   # ctest entries whose report names a failed test
    for path in sorted(glob.glob(os.path.join(dir, "xml", "*.xml"))):
        entry = os.path.basename(path)[:-len(".xml")]
        suite = suite_of(entry)
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError as e:
            failed.setdefault((suite, "(report unreadable)"), []).append((run, f"{entry}: {e}"))
            continue
        for case in root.iter("testcase"):
            fails = case.findall("failure")
            if not fails:
                continue
            name = f"{case.get('classname')}.{case.get('name')}"
            msg = " | ".join(f.get("message", "").strip().replace("\n", " / ") for f in fails)
            failed.setdefault((suite, name), []).append((run, msg))
            reported.add(entry)
    log = os.path.join(dir, "ctest.log")
    text = open(log, errors="replace").read() if os.path.exists(log) else ""
    for m in re.finditer(r"^\s*\d+ - (\S+) \((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|[^)]*)\)", text, re.M):
        entry, why = m.group(1), m.group(2)
        if entry not in reported:
            failed.setdefault((suite_of(entry), f"(whole entry {entry}: {why})"), []).append(
                (run, f"{cause(text, entry)} (see {log})"))

if not failed:
    print(f"stress-tests: no test failed in {runs} run(s)")
    sys.exit(0)
print(f"stress-tests: tests that failed at least once in {runs} run(s):")
for (suite, name), hits in sorted(failed.items()):
    print(f"  {suite}  {name}  failed in {len(hits)} of {runs} run(s)")
    for run, msg in hits[:3]:
        print(f"      run {run}: {msg[:400]}")
sys.exit(1)
EOF
}

out=${out:-$build/stress}
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd -P)

# ctest reads a copy of the build's test list in which every entry's profile
# (the IM core's store, the preferences) is a folder of the reports: an entry
# run by another invocation at the same time must not open the same store.
tests="$out/ctest"
build_abs=$(cd "$build" && pwd -P)
while read -r list; do
  mkdir -p "$tests/$(dirname "$list")"
  sed "s|FENK_PROFILE_DIR=$build_abs/test-profile/|FENK_PROFILE_DIR=$out/test-profile/|g" \
    "$build_abs/$list" >"$tests/$list"
done < <(cd "$build_abs" && find . -name CTestTestfile.cmake)
if grep -rq "FENK_PROFILE_DIR=$build_abs/" "$tests"; then
  echo "stress-tests: the test list in $build names profiles this script cannot move" >&2; exit 2
fi

echo "stress-tests: $runs run(s) of ${suites[*]:-all suites} on cores $cores ($ncores) with $hogs hog(s); reports in $out"
for run in $(seq "$runs"); do
  dir="$out/run-$run"
  mkdir -p "$dir/xml"
  start=$(date +%s)
  status=0
  # GTEST_OUTPUT: each suite writes <program>.xml into the run's folder.
  GTEST_OUTPUT="xml:$dir/xml/" FENK_TEST_TIME_SCALE=${FENK_TEST_TIME_SCALE:-4} taskset -c "$cores" \
    xvfb-run -a -s "-screen 0 1600x1000x24" \
    ctest --test-dir "$tests" --output-on-failure -j "$ncores" "${filter[@]}" >"$dir/ctest.log" 2>&1 ||
    status=$?
  echo "stress-tests: run $run: ctest status $status, $(( $(date +%s) - start )) s," \
       "$(grep -Eo '[0-9]+% tests passed.*' "$dir/ctest.log" || echo 'no summary')"
  # What failed so far, after each run (the last one is the answer).
  [ "$run" = "$runs" ] || summary "$run" || true
done
stop_hogs
summary "$runs"
