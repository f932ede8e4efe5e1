#!/usr/bin/env bash
# korvane-sync's conversion speed: 40 FLAC tracks of 30 s converted with
# --jobs 1, 2, 4 and the number of cores, against the same tools run one
# after the other from a shell loop, and N at a time (xargs -P N). Prints
# the wall-clock times and:
#   speed-up of N jobs = time of --jobs 1 / time of --jobs N
#     (target: at least 0.85 x min(N, cores))
#   the tools' own speed-up, N at a time: what this machine gives N
#     conversions side by side (a shared or throttled machine gives less
#     than N), and --jobs N / the tools N at a time
#   --jobs 1 / shell loop (target: within 5 %)
# Usage: bench/sync_bench.sh [PROGRAM]  (default: the release build's).
# The tracks are made under TMPDIR and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bench_name=sync
. bench/bench_common.sh
bin="$(cd "$(dirname "$program")" && pwd)"
cores="$(nproc)"
tracks=40

mkdir -p "$work/in/Album" "$work/out"
for i in $(seq -w 1 "$tracks"); do
  noise "$i" "$work/tone.wav"
  flac -s -f -o "$work/in/Album/$i Track.flac" "$work/tone.wav" 2> /dev/null
done
rm -f "$work/tone.wav"

run_sync() {  # jobs -> seconds
  timed_first_sync "$work/in" "$work/out" "$1" "$tracks"
}

# The tools alone, one after the other, as --jobs 1 runs them: the decoder
# piped into the encoder.
run_loop() {
  rm -rf "$work/out"
  mkdir -p "$work/out/Album"
  local start end f name
  start="$(seconds)"
  for f in "$work/in/Album/"*.flac; do
    name="$(basename "$f" .flac)"
    "$bin/FLAC/flac" -d "$f" -o - 2> /dev/null |
      "$bin/Lame/lame" -m j -p -q 0 -V 0 --vbr-new - "$work/out/Album/$name.mp3" > /dev/null 2>&1
  done
  end="$(seconds)"
  calc "$end - $start"
}

run_tools_at_once() {  # N -> seconds: the loop's commands, N tracks at a time
  rm -rf "$work/out"
  mkdir -p "$work/out/Album"
  local start end
  start="$(seconds)"
  find "$work/in/Album" -name '*.flac' -print0 |
    BIN="$bin" OUT="$work/out/Album" xargs -0 -P "$1" -n 1 bash -c '
      name="$(basename "$0" .flac)"
      "$BIN/FLAC/flac" -d "$0" -o - 2> /dev/null |
        "$BIN/Lame/lame" -m j -p -q 0 -V 0 --vbr-new - "$OUT/$name.mp3" > /dev/null 2>&1'
  end="$(seconds)"
  calc "$end - $start"
}

for _ in $(seq "$rounds"); do
  keep_best loop "$(run_loop)"
  for n in 1 2 4 "$cores"; do
    keep_best "$n" "$(run_sync "$n")"
    keep_best "tools$n" "$(run_tools_at_once "$n")"
  done
done

one="${best[1]}"
printf '%-22s %9s %9s %9s %15s %13s\n' "run (best of $rounds)" "seconds" "speed-up" "target" \
  "tools speed-up" "time / tools"
printf '%-22s %9.2f\n' "shell loop" "${best[loop]}"
for n in 1 2 4 "$cores"; do
  m=$((n < cores ? n : cores))
  printf '%-22s %9.2f %9.2f %9.2f %15.2f %13.3f\n' "--jobs $n" "${best[$n]}" \
    "$(calc "$one / ${best[$n]}")" "$(calc "0.85 * $m")" \
    "$(calc "${best[tools1]} / ${best[tools$n]}")" "$(calc "${best[$n]} / ${best[tools$n]}")"
done
printf '%-22s %9.3f %9s %9s\n' "--jobs 1 / shell loop" "$(calc "$one / ${best[loop]}")" "" "<= 1.05"
