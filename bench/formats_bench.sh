#!/usr/bin/env bash
# The first sync of the formats that --formats all adds, beside FLAC: for each
# format, TRACKS tracks of 30 s (default 40) made from the same music-like
# noise, converted by korvane-sync --formats all --jobs JOBS (default: the
# number of cores), against the same decoder and LAME piped by hand, JOBS at
# a time (xargs -P). Prints, per format, the seconds per track and:
#   per track / FLAC's per track (the cost of the format's decoder)
#   korvane-sync / by hand (the cost of the run around the tools)
# The figures are ratios of runs measured here, each the best of 3 rounds.
# Usage: [TRACKS=N] [JOBS=N] bench/formats_bench.sh [PROGRAM]  (default: the
# release build's). The tracks are made under TMPDIR and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bench_name=formats
. bench/bench_common.sh
bin="$(cd "$(dirname "$program")" && pwd)"
tracks="${TRACKS:-40}"
jobs="${JOBS:-$(nproc)}"

# Format name, extension, ffmpeg's options that make it.
formats=("FLAC;flac;-c:a flac" "ALAC;m4a;-c:a alac" "AAC;m4a;-c:a aac -b:a 256k"
  "WavPack;wv;-c:a wavpack" "WAV;wav;-c:a pcm_s16le" "AIFF;aiff;-c:a pcm_s16be"
  "Opus;opus;-c:a libopus -b:a 160k")

for i in $(seq -w 1 "$tracks"); do
  noise "$i" "$work/tone.wav"
  for f in "${formats[@]}"; do
    IFS=';' read -r name ext options <<<"$f"
    mkdir -p "$work/in/$name"
    read -ra opts <<<"$options"
    ffmpeg -loglevel error -i "$work/tone.wav" "${opts[@]}" "$work/in/$name/$i Track.$ext" -y
  done
done
rm -f "$work/tone.wav"

# The format's tracks, JOBS at a time, its decoder piped into LAME with the
# encoder's options of a run: flac for FLAC, ffmpeg (the adapter's decoder)
# for the others.
by_hand() {  # name -> seconds
  rm -rf "$work/out"
  mkdir -p "$work/out"
  local start end
  start="$(seconds)"
  find "$work/in/$1" -type f -print0 |
    BIN="$bin" OUT="$work/out" FORMAT="$1" xargs -0 -P "$jobs" -n 1 bash -c '
      name="$(basename "${0%.*}")"
      if [ "$FORMAT" = FLAC ]; then
        "$BIN/FLAC/flac" -d "$0" -o - 2> /dev/null
      else
        ffmpeg -nostdin -loglevel error -i "file:$0" -f wav pipe:1
      fi | "$BIN/Lame/lame" -m j -p -q 0 -V 0 --vbr-new - "$OUT/$name.mp3" > /dev/null 2>&1'
  end="$(seconds)"
  calc "$end - $start"
}

for _ in $(seq "$rounds"); do
  for f in "${formats[@]}"; do
    name="${f%%;*}"
    keep_best "sync $name" \
      "$(timed_first_sync "$work/in/$name" "$work/out" "$jobs" "$tracks" --formats all)"
    keep_best "hand $name" "$(by_hand "$name")"
  done
done

flac="$(calc "${best[sync FLAC]} / $tracks")"
printf '%-9s %16s %12s %16s %14s\n' "format" "s/track (sync)" "/ FLAC's" "s/track (hand)" \
  "sync / hand"
for f in "${formats[@]}"; do
  name="${f%%;*}"
  sync="$(calc "${best[sync $name]} / $tracks")"
  hand="$(calc "${best[hand $name]} / $tracks")"
  printf '%-9s %16.3f %12.2f %16.3f %14.2f\n' "$name" "$sync" "$(calc "$sync / $flac")" \
    "$hand" "$(calc "$sync / $hand")"
done
echo "($tracks tracks of 30 s per format, --jobs $jobs, best of $rounds rounds)"
