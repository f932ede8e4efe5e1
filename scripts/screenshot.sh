#!/usr/bin/env bash
# Makes docs/screenshot.png: the window after a real run over a small demo
# collection (FLAC, Ogg Vorbis, MP3 and WMA tracks, and an output folder with
# stale items), on a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release
cmake --build --preset release --target korvane korvane_screenshot
bin="$(pwd)/build/release/bin"

demo="$(mktemp -d /tmp/korvane-demo-XXXXXX)"
trap 'rm -rf "$demo"' EXIT
music="$demo/Music"
mp3="$demo/MP3"
prog="$demo/Korvane"
mkdir -p "$music/Artist One/First Album" "$music/Artist Two/Live" "$music/Various/Summer Hits" \
  "$mp3/Artist One/First Album" "$mp3/Old Band/Gone" "$prog"
for tool in FLAC OGG Lame APE; do ln -s "$bin/$tool" "$prog/$tool"; done

tone="$demo/tone.wav"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=3" -ac 2 -ar 44100 "$tone"
flac -s -o "$music/Artist One/First Album/01 Opening.flac" "$tone"
flac -s -o "$music/Artist One/First Album/02 Second Song.flac" "$tone"
lame --quiet "$tone" "$music/Artist One/First Album/03 Third.mp3"
oggenc -Q -o "$music/Artist Two/Live/01 Intro.ogg" "$tone"
oggenc -Q -o "$music/Artist Two/Live/02 Encore.ogg" "$tone"
cp "$music/Artist One/First Album/03 Third.mp3" "$music/Various/Summer Hits/01 Sunny.mp3"
cp "$music/Artist One/First Album/03 Third.mp3" "$music/Various/Summer Hits/02 Beach.wma"
cp "$music/Artist One/First Album/03 Third.mp3" "$mp3/Artist One/First Album/03 Third.mp3"
cp "$music/Artist One/First Album/03 Third.mp3" "$mp3/Artist One/First Album/09 Dropped.mp3"
cp "$music/Artist One/First Album/03 Third.mp3" "$mp3/Old Band/Gone/01 Stale.mp3"
printf '[Velmor'"'"'s Korvane Synchronizer]\r\nInDir=%s/\r\nOutDir=%s/\r\n' "$music" "$mp3" \
  > "$prog/setup.ini"

mkdir -p docs
xvfb-run -a -s "-screen 0 1024x768x24" "$bin/korvane_screenshot" docs/screenshot.png "$prog/"
echo "docs/screenshot.png written"
