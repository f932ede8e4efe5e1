#!/usr/bin/env bash
# korvane-sync --update's cost: a mirror of 40 FLAC tracks of 30 s, then the
# tags of 10 of them changed (metaflac) and the audio of 5 others; the
# update (10 re-tags, 5 conversions) against a first sync of the same 15
# tracks, and against a first sync of the 5 with new audio alone. Prints the
# wall-clock times and:
#   update / first sync of the 15: what the update saves (5 of 15 encodes)
#   update / first sync of the 5:  what the 10 re-tags and the scan of 40
#                                  tracks add to the 5 encodes (ideally 1)
# Usage: bench/update_bench.sh [PROGRAM]  (default: the release build's);
# JOBS=N sets --jobs (default 1: the cost of each run, one track at a time;
# with more jobs than tracks every run takes one encode's time). The tracks
# are made under TMPDIR and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bench_name=update
. bench/bench_common.sh
jobs="${JOBS:-1}"
tracks=40
mkdir -p "$work/in/Album" "$work/out" "$work/in15/Album" "$work/in5/Album"
for i in $(seq -w 1 "$tracks"); do
  noise "$i" "$work/tone.wav"
  flac -s -f --tag="TITLE=Track $i" -o "$work/in/Album/$i Track.flac" "$work/tone.wav" 2> /dev/null
done
# Made a day ago, so that what changes now is newer by far.
touch -d '1 day ago' "$work/in/Album/"*
"$program" --jobs "$jobs" --log "$work/log.txt" "$work/in" "$work/out" > /dev/null 2>&1
cp -a "$work/out" "$work/mirror"

# Tracks 01 to 10 re-tagged, 11 to 15 re-encoded from other noise.
for i in $(seq -w 1 10); do
  metaflac --remove-tag=TITLE --set-tag="TITLE=Retagged $i" "$work/in/Album/$i Track.flac"
done
for i in $(seq -w 11 15); do
  noise "$((100 + 10#$i))" "$work/tone.wav"
  flac -s -f --tag="TITLE=Track $i" -o "$work/in/Album/$i Track.flac" "$work/tone.wav" 2> /dev/null
  cp -p "$work/in/Album/$i Track.flac" "$work/in5/Album/"
done
rm -f "$work/tone.wav"
for i in $(seq -w 1 15); do cp -p "$work/in/Album/$i Track.flac" "$work/in15/Album/"; done

run_update() {  # -> seconds
  rm -rf "$work/out"
  cp -a "$work/mirror" "$work/out"
  local start end
  start="$(seconds)"
  "$program" --update --jobs "$jobs" --log "$work/log.txt" "$work/in" "$work/out" > "$work/update.txt" 2>&1
  end="$(seconds)"
  [ "$(grep -c '^Updating tags: ' "$work/update.txt")" -eq 10 ] &&
    [ "$(grep -c '^Transfering: ' "$work/update.txt")" -eq 5 ] || {
    echo "korvane-sync --update did not re-tag 10 tracks and convert 5:" >&2
    cat "$work/update.txt" >&2
    exit 1
  }
  calc "$end - $start"
}

run_first() {  # input folder, tracks -> seconds
  timed_first_sync "$1" "$work/out1" "$jobs" "$2"
}

for _ in $(seq "$rounds"); do
  keep_best update "$(run_update)"
  keep_best first15 "$(run_first "$work/in15" 15)"
  keep_best first5 "$(run_first "$work/in5" 5)"
done

printf '%-46s %9s\n' "run (best of $rounds, --jobs $jobs)" "seconds"
printf '%-46s %9.2f\n' "--update: 10 re-tags and 5 conversions of 40" "${best[update]}"
printf '%-46s %9.2f\n' "first sync of the same 15 tracks" "${best[first15]}"
printf '%-46s %9.2f\n' "first sync of the 5 with new audio" "${best[first5]}"
printf '%-46s %9.3f\n' "update / first sync of the 15" "$(calc "${best[update]} / ${best[first15]}")"
printf '%-46s %9.3f\n' "update / first sync of the 5" "$(calc "${best[update]} / ${best[first5]}")"
