#!/usr/bin/env bash
# Compile check of the runner's Windows-only sources with the MinGW-w64 cross
# compiler. These files use Win32 and the C++ standard library only (no Qt), so
# no Windows build of Qt is needed; the portable Qt-free helpers they share with
# Linux (crash log core, bitmap and drop-list formats, hot-key parsing) are
# checked along with them (and the IM core's result texts), and so are the
# program's resources. The Qt-based
# runner files (main window, desktop channel, region selector) are the same on
# both platforms and are checked by the Linux build.
set -euo pipefail
cd "$(dirname "$0")/.."

cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
if ! command -v "$cxx" >/dev/null; then
  echo "check-windows: $cxx not installed, skipped"; exit 0
fi

shared=(runner/crash_log.cpp runner/dib_format.cpp runner/hot_key_combo.cpp imcore/core_text.cpp)
status=0
for f in runner/*_win.cpp "${shared[@]}"; do
  [ -f "$f" ] || continue
  if ! "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror=return-type \
       -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -I. -Isrc "$f" 2>&1 | head -40; then
    echo "check-windows: $f failed"; status=1
  fi
done
# The program's resources (icon, version information, manifest).
if command -v x86_64-w64-mingw32-windres >/dev/null; then
  if ! (cd runner && x86_64-w64-mingw32-windres -I. fenk_win.rc -O coff -o /dev/null); then
    echo "check-windows: runner/fenk_win.rc failed"; status=1
  fi
fi
[ $status -eq 0 ] && echo "check-windows: Windows runner sources compile"
exit $status
