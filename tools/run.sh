#!/usr/bin/env bash
# Builds the application and the local back end, starts the back end on a free
# loopback port and the application pointed at it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

build=${FENK_RUN_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENK_TESTS=OFF >/dev/null
ninja -C "$build" Fenk $( [ -f backend/main.cpp ] && echo fenk-backend )

profile=${FENK_PROFILE_DIR:-$HOME/.local/share/zolva-profile}
mkdir -p "$profile"
export FENK_PROFILE_DIR="$profile"

if [ -x "$build/bin/fenk-backend" ] && [ -z "${FENK_BACKEND_ORIGIN:-}" ]; then
  port_file=$(mktemp)
  "$build/bin/fenk-backend" --port 0 --port-file "$port_file" --state "$profile/backend-state.json" &
  backend_pid=$!
  trap 'kill $backend_pid 2>/dev/null || true' EXIT
  for _ in $(seq 100); do [ -s "$port_file" ] && break; sleep 0.1; done
  export FENK_BACKEND_ORIGIN="http://127.0.0.1:$(cat "$port_file")"
  echo "local back end at $FENK_BACKEND_ORIGIN"
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under Xvfb (screenshots only)."
  exec xvfb-run -a "$build/bin/Fenk" "$@"
fi
"$build/bin/Fenk" "$@"
