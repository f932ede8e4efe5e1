#!/usr/bin/env bash
# Makes docs/screenshot_windows.png: Korvane.exe under Wine on a virtual X
# display after a run over a small demo collection (MP3 and WMA tracks in
# folders, an output folder with stale items), clicked through with xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
if ! command -v import >/dev/null; then  # the picture is taken with ImageMagick
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends imagemagick
fi
cmake --preset windows
cmake --build --preset windows --target korvane

work="$(pwd)/build/windows/screenshot"
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
# Ending the prefix's server ends the program too (the picture needs no
# settings written).
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
until [ -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=":$(head -n 1 "$work/display")"
wineboot -u >/dev/null 2>&1
cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

c="$WINEPREFIX/drive_c"
tone="$work/tone.mp3"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=1" -ac 2 -ar 44100 "$tone"
for track in "Artist One/First Album/01 Opening.mp3" "Artist One/First Album/02 Second Song.mp3" \
  "Artist Two/Live/01 Intro.wma" "Artist Two/Live/02 Encore.mp3" \
  "Various/Summer Hits/01 Sunny.mp3" "Various/Summer Hits/02 Beach.wma"; do
  mkdir -p "$c/Music/$(dirname "$track")"
  cp "$tone" "$c/Music/$track"
done
mkdir -p "$c/MP3/Artist One/First Album" "$c/MP3/Old Band/Gone" "$c/Korvane"
cp "$tone" "$c/MP3/Artist One/First Album/01 Opening.mp3"
cp "$tone" "$c/MP3/Artist One/First Album/09 Dropped.mp3"
cp "$tone" "$c/MP3/Old Band/Gone/01 Stale.mp3"
cp build/windows/bin/Korvane.exe "$c/Korvane/"
printf '[Velmor'"'"'s Korvane Synchronizer]\r\nInDir=C:\\Music\\\r\nOutDir=C:\\MP3\\\r\n' \
  >"$c/Korvane/setup.ini"

wine 'C:\Korvane\Korvane.exe' &
main="$(xdotool search --sync --onlyvisible --name '^Korvane$' | head -n 1)"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 482)) $((Y + 596)) click 1  # Start
confirm="$(xdotool search --sync --onlyvisible --name '^Confirm$' | head -n 1)"
xdotool windowfocus --sync "$confirm" key Escape  # "Finished. Open log?": no
while xdotool search --onlyvisible --name '^Confirm$' >/dev/null 2>&1; do sleep 0.2; done
sleep 1
mkdir -p docs
import -window "$main" PNG24:docs/screenshot_windows.png
echo "docs/screenshot_windows.png written"
