#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when some are missing.
# Idempotent and non-interactive; safe to run before every build.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  mold  # the fast linker the build picks when present
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  qt6-svg-dev qt6-websockets-dev qt6-httpserver-dev qt6-multimedia-dev
  qt6-positioning-dev qt6-l10n-tools
  qcoro-qt6-dev nlohmann-json3-dev libssl-dev libsqlite3-dev
  libsimdjson-dev  # the stories feed reads its reply in one pass
  libqrencode-dev libzxing-dev qtkeychain-qt6-dev
  libxcb1-dev libxcb-keysyms1-dev
  libfontconfig-dev  # the runner reads the font configuration ahead at start-up
  libgtest-dev libgmock-dev libbenchmark-dev
  curl jq  # tools/echo-bot.sh, the example bot
  python3  # tools/stress-tests.sh reads the test reports
  clang libclang-rt-14-dev
  fonts-noto-cjk fonts-noto-color-emoji xvfb xauth
  # WebP and other picture formats for attachments; voice notes are AAC in
  # .m4a through Qt Multimedia's GStreamer back end (avenc_aac, mp4 muxer).
  qt6-image-formats-plugins
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  # gst-launch-1.0 makes the back end's demo music and videos at build time
  # (tools/make-demo-media.sh: vp8/webm, vorbis, AAC/mp4 from the plugins above).
  gstreamer1.0-tools
  # Call media: webrtcbin (with dtls, srtp and webrtcdsp) and its ICE agent;
  # opus and vp8 come from the base and good sets above.
  gstreamer1.0-plugins-bad gstreamer1.0-nice
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
)
# Windows sources get a compile check with the MinGW cross compiler.
if [ "${FENK_MINGW:-1}" = 1 ]; then
  packages+=(g++-mingw-w64-x86-64-posix)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
