#!/usr/bin/env bash
# Makes the local back end's demo media with GStreamer's command-line tools:
# music tracks (AAC in .m4a) in six categories with their index music.json,
# and short WebM videos with videos.json. Run by the build (target
# fenk_demo_media) into <build>/bin/data/demo-media; nothing here is committed.
# Without gst-launch-1.0 it makes empty indexes (the back end then lists none).
set -euo pipefail
out="${1:?usage: make-demo-media.sh <output folder>}"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

if ! command -v gst-launch-1.0 >/dev/null; then
  echo "make-demo-media: gst-launch-1.0 not found (install gstreamer1.0-tools): no demo media" >&2
  echo '{"tracks": []}' > "$out/music.json"
  echo '{"videos": []}' > "$out/videos.json"
  exit 0
fi

# id|title|artist|category|seconds|first tone Hz|second tone Hz|wave
tracks=(
  "t01|Quiet Morning|Lina Vale|relax|20|220|277|sine"
  "t02|Slow Tide|Lina Vale|relax|18|196|247|sine"
  "t03|Sunny Steps|The Paper Kites Club|happy|16|330|415|triangle"
  "t04|Letters Home|Mira Sol|lyrical|22|262|330|sine"
  "t05|Open Road|Route 9|travel|19|294|370|triangle"
  "t06|Night Circuit|Volt Arcade|electronic|15|110|165|square"
  "t07|Pulse Grid|Volt Arcade|electronic|12|440|554|saw"
  "t08|Deep Field|Aster|ambient|25|98|147|sine"
)
rate=44100
json='{"tracks": ['
sep=""
for row in "${tracks[@]}"; do
  IFS='|' read -r id title artist cat secs f1 f2 wave <<<"$row"
  file="$id.m4a"
  if [ ! -s "$out/$file" ]; then
    buffers=$(( secs * rate / 1024 + 1 ))
    gst-launch-1.0 -q audiomixer name=mix ! audio/x-raw,rate=$rate,channels=2 ! audioconvert ! \
      avenc_aac ! mp4mux ! filesink location="$tmp/$file" \
      audiotestsrc num-buffers=$buffers samplesperbuffer=1024 wave=$wave freq=$f1 volume=0.25 ! mix. \
      audiotestsrc num-buffers=$buffers samplesperbuffer=1024 wave=$wave freq=$f2 volume=0.18 ! mix.
    mv "$tmp/$file" "$out/$file"
  fi
  json+="$sep{\"id\": \"$id\", \"title\": \"$title\", \"artist\": \"$artist\", \"category\": \"$cat\", \"dur\": $secs, \"file\": \"$file\"}"
  sep=", "
done
echo "$json]}" > "$out/music.json"

# id|pattern|seconds|with sound
videos=(
  "v01|ball|6|yes"
  "v02|smpte|5|no"
  "v03|circular|4|no"
)
json='{"videos": ['
sep=""
for row in "${videos[@]}"; do
  IFS='|' read -r id pattern secs sound <<<"$row"
  file="$id.webm"
  if [ ! -s "$out/$file" ]; then
    frames=$(( secs * 30 ))
    if [ "$sound" = yes ]; then
      gst-launch-1.0 -q webmmux name=mux ! filesink location="$tmp/$file" \
        videotestsrc num-buffers=$frames pattern=$pattern ! video/x-raw,width=360,height=640,framerate=30/1 ! \
        vp8enc deadline=1 ! mux. \
        audiotestsrc num-buffers=$(( secs * rate / 1024 + 1 )) samplesperbuffer=1024 freq=523 volume=0.2 ! \
        audio/x-raw,rate=$rate,channels=2 ! audioconvert ! vorbisenc ! mux.
    else
      gst-launch-1.0 -q videotestsrc num-buffers=$frames pattern=$pattern ! \
        video/x-raw,width=360,height=640,framerate=30/1 ! vp8enc deadline=1 ! webmmux ! filesink location="$tmp/$file"
    fi
    mv "$tmp/$file" "$out/$file"
  fi
  json+="$sep{\"id\": \"$id\", \"dur\": $secs, \"w\": 360, \"h\": 640, \"file\": \"$file\"}"
  sep=", "
done
echo "$json]}" > "$out/videos.json"
