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
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

build=${FENK_RUN_BUILD:-build/release}
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" >/dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENK_TESTS=OFF >/dev/null
fi
ninja -C "$build" -j"${FENK_RUN_JOBS:-$(nproc)}" Fenk openimsdk $( [ -f backend/main.cpp ] && echo fenk-backend )

profile=${FENK_PROFILE_DIR:-$HOME/.local/share/zolva-profile}
mkdir -p "$profile"
export FENK_PROFILE_DIR="$profile"
export FENK_IMCORE_LINK=1

backend_pid=
stop_backend() {
  [ -n "$backend_pid" ] && kill "$backend_pid" 2>/dev/null && wait "$backend_pid" 2>/dev/null
  return 0
}
trap stop_backend EXIT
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
  for _ in $(seq 300); do
    [ -s "$port_file" ] && break
    kill -0 "$backend_pid" 2>/dev/null || { echo "the local back end did not start" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$port_file" ] || { echo "the local back end did not report its port" >&2; exit 1; }
  export FENK_BACKEND_ORIGIN="http://127.0.0.1:$(cat "$port_file")"
  rm -f "$port_file"
  echo "local back end at $FENK_BACKEND_ORIGIN"
fi
# The local back end is the update host too ("/updates/<platform>/latest.json").
if [ -n "${FENK_BACKEND_ORIGIN:-}" ]; then
  export FENK_UPDATE_ORIGIN="${FENK_UPDATE_ORIGIN:-$FENK_BACKEND_ORIGIN/updates}"
fi

# Not exec: the back end is stopped when the application ends.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under Xvfb (screenshots only)."
  xvfb-run -a "$build/bin/Fenk" "$@"
else
  "$build/bin/Fenk" "$@"
fi
