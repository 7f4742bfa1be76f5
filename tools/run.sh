#!/usr/bin/env bash
# Builds the application and the local back end, starts the back end on a free
# loopback port and the application pointed at it. The back end prints the demo
# accounts and every verification code on this console. The stand-in IM core
# links to the back end's "/im-ws" (FENK_IMCORE_LINK=1), so two instances signed
# in as different users exchange messages.
#
# A second instance as another user, against the same back end:
#   FENK_PROFILE_DIR=$HOME/.local/share/zolva-profile-2 FENK_BACKEND_ORIGIN=<origin printed> bash tools/run.sh
# FENK_RUN_BUILD picks the build folder (default build/release); an existing
# folder keeps its own configuration.
#
# Smoke check (tools/test.sh runs it, as CI does): the same steps a newcomer's
# run takes, ending by themselves:
#   bash tools/run.sh --smoke        (or FENK_RUN_SMOKE=1 bash tools/run.sh)
# builds this command's targets in build/smoke with the test build's compiler
# flags (the compiler cache serves them after a test build), starts the back
# end and the application under Xvfb with a fresh profile, waits for the first
# frame (FENK_STARTUP_PROBE=1 makes the application quit there) and checks that
# both end cleanly.
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=${FENK_RUN_SMOKE:-0}
if [ "${1:-}" = --smoke ]; then
  smoke=1
  shift
fi

say() { echo "run: $*" >&2; }
# One clear line naming what failed, then the status it failed with.
fail() {
  local status=$1
  shift
  say "$* (exit code $status)"
  exit "$status"
}

bash tools/setup.sh || fail $? "installing the packages the build needs failed (tools/setup.sh)"

# Everything the application loads: the runner with the application library it
# links, and the IM core and the callback bridge it opens at start-up; and the
# local back end.
targets=(Fenk fenk_bridge openimsdk)
[ -f backend/main.cpp ] && targets+=(fenk-backend)

if [ "$smoke" = 1 ]; then
  build=${FENK_RUN_BUILD:-build/smoke}
  source tools/test-build-flags.sh
  config=("${fenk_test_cmake_flags[@]}" -DFENK_TESTS=OFF -DFENK_BENCH=OFF)
else
  build=${FENK_RUN_BUILD:-build/release}
  config=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENK_TESTS=OFF)
fi
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" >/dev/null || fail $? "configuring $build failed"
else
  cmake -S . -B "$build" "${config[@]}" >/dev/null || fail $? "configuring $build failed"
fi
ninja -C "$build" -j"${FENK_RUN_JOBS:-$(nproc)}" "${targets[@]}" ||
  fail $? "building ${targets[*]} in $build failed"

so=so
libs=("$build/bin/libfenk_app.$so" "$build/bin/libfenk_bridge.$so" "$build/bin/libopenimsdk.$so")
for f in "$build/bin/Fenk" "${libs[@]}"; do
  [ -e "$f" ] || fail 1 "$f is missing after the build"
done

if [ "$smoke" = 1 ]; then
  # A profile of its own, and always a back end of its own.
  profile=$(mktemp -d "$PWD/$build/smoke-profile.XXXXXX")
  unset FENK_BACKEND_ORIGIN FENK_UPDATE_ORIGIN
  # The sanitizers' leak check reports at exit what the test runs report
  # (the options of tests/CMakeLists.txt, which say why).
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:detect_odr_violation=0:intercept_tls_get_addr=0}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
else
  profile=${FENK_PROFILE_DIR:-$HOME/.local/share/zolva-profile}
  mkdir -p "$profile"
fi
export FENK_PROFILE_DIR="$profile"
export FENK_IMCORE_LINK=1

backend_pid=
# Stops the back end (it saves its state on SIGTERM); its exit status, 0 when
# none ran.
stop_backend() {
  local pid=$backend_pid status=0
  backend_pid=
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || status=$?
  return $status
}
cleanup() {
  stop_backend || true
  if [ "$smoke" = 1 ]; then rm -rf "$profile"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -x "$build/bin/fenk-backend" ] && [ -z "${FENK_BACKEND_ORIGIN:-}" ]; then
  port_file=$(mktemp)
  # FENK_UPDATE_MANIFEST: a manifest file the back end publishes to the updater.
  update_args=()
  [ -n "${FENK_UPDATE_MANIFEST:-}" ] && update_args=(--update-manifest "$FENK_UPDATE_MANIFEST")
  # Its data lives in "$profile/backend-state/" (SQLite); an older
  # "backend-state.json" there is imported once.
  "$build/bin/fenk-backend" --port 0 --port-file "$port_file" --state "$profile/backend-state.json" "${update_args[@]}" &
  backend_pid=$!
  # Up to 60 s: a sanitizer build on a loaded machine starts slowly.
  for _ in $(seq 600); do
    [ -s "$port_file" ] && break
    if ! kill -0 "$backend_pid" 2>/dev/null; then
      status=0
      wait "$backend_pid" || status=$?
      backend_pid=
      rm -f "$port_file"
      fail "$((status == 0 ? 1 : status))" "the local back end ($build/bin/fenk-backend) did not start"
    fi
    sleep 0.1
  done
  [ -s "$port_file" ] || { rm -f "$port_file"; fail 1 "the local back end did not report its port within 60 s"; }
  export FENK_BACKEND_ORIGIN="http://127.0.0.1:$(cat "$port_file")"
  rm -f "$port_file"
  echo "local back end at $FENK_BACKEND_ORIGIN"
fi
# The local back end is the update host too ("/updates/<platform>/latest.json").
if [ -n "${FENK_BACKEND_ORIGIN:-}" ]; then
  export FENK_UPDATE_ORIGIN="${FENK_UPDATE_ORIGIN:-$FENK_BACKEND_ORIGIN/updates}"
fi

if [ "$smoke" = 1 ]; then
  log="$profile/fenk.log"
  status=0
  # The probe quits at the first frame; the time limit only stops a hung start.
  FENK_STARTUP_PROBE=1 timeout -k 10 "${FENK_SMOKE_SECONDS:-300}" \
    xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bin/Fenk" "$@" >"$log" 2>&1 || status=$?
  cat "$log"
  # Without a console the runner writes its standard error to the profile.
  if [ "$status" != 0 ] && [ -s "$profile/Fenk/stderr.log" ]; then
    echo "--- Fenk's standard error ---"
    tail -n 40 "$profile/Fenk/stderr.log"
  fi
  [ "$status" = 124 ] && fail 124 "smoke: Fenk showed no first frame within ${FENK_SMOKE_SECONDS:-300} s"
  [ "$status" = 0 ] || fail "$status" "smoke: Fenk failed"
  grep -q '^startup first-frame ' "$log" || fail 1 "smoke: Fenk ended without showing its first frame"
  [ ! -e "$profile/Fenk/run.flag" ] || fail 1 "smoke: Fenk did not mark a clean exit ($profile/Fenk/run.flag left)"
  status=0
  stop_backend || status=$?
  [ "$status" = 0 ] || fail "$status" "smoke: the local back end did not end cleanly"
  echo "run: smoke check passed: back end and application started, first frame shown, both ended cleanly"
  exit 0
fi

# Not exec: the back end is stopped when the application ends.
status=0
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under Xvfb (screenshots only)."
  xvfb-run -a "$build/bin/Fenk" "$@" || status=$?
else
  "$build/bin/Fenk" "$@" || status=$?
fi
[ "$status" = 0 ] || fail "$status" "Fenk ($build/bin/Fenk) ended with an error"
