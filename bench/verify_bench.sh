#!/usr/bin/env bash
# korvane-sync --verify's cost: a mirror of 200 MP3s of 30 s (2,000 for
# --verify=quick), checked at --jobs 1 and at --jobs N (the cores), side by
# side with the encoder's decoder (lame --decode, to nowhere) over the same
# files N at a time, and with reading the files alone (cat > /dev/null, the
# limit of a check that must read every byte). All from the page cache: the
# files are read once before the rounds. Prints the times and the ratios:
#   --verify --jobs N / lame --decode N at a time:  below 1 is faster
#   --verify --jobs N / cat:                         the decoding's cost
#   --verify=quick --jobs N / cat of the 2,000:      the quick check's cost
# Usage: bench/verify_bench.sh [PROGRAM]  (default: the release build's);
# JOBS=N sets N (default: the number of cores). The tracks are made under
# TMPDIR and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bench_name=verify
. bench/bench_common.sh
jobs="${JOBS:-$(nproc)}"

# One track converted by the program; its FLAC source and its MP3 copied
# under many names (times kept), which makes a mirror of the same audio
# without as many encodes: a FLAC track's identity is its audio's signature.
mirror() {  # input output tracks
  mkdir -p "$1/Album" "$2"
  noise 1 "$work/tone.wav"
  flac -s -f -o "$1/Album/0001.flac" "$work/tone.wav" 2> /dev/null
  rm -f "$work/tone.wav"
  "$program" --log "$work/log.txt" "$1" "$2" > /dev/null 2>&1
  for i in $(seq -w 2 "$3"); do
    cp -p "$1/Album/0001.flac" "$1/Album/$(printf '%04d' "$((10#$i))").flac"
    cp -p "$2/Album/0001.mp3" "$2/Album/$(printf '%04d' "$((10#$i))").mp3"
  done
}
mirror "$work/in" "$work/out" 200
mirror "$work/in2000" "$work/out2000" 2000
cat "$work"/out/Album/*.mp3 "$work"/out2000/Album/*.mp3 > /dev/null

timed() {  # command... -> seconds
  local start end
  start="$(seconds)"
  "$@" > "$work/run.txt" 2>&1
  end="$(seconds)"
  calc "$end - $start"
}
verify_timed() {  # depth jobs input output tracks -> seconds
  local start end
  start="$(seconds)"
  "$program" "--verify=$1" --jobs "$2" --log "$work/log.txt" "$3" "$4" > "$work/run.txt" 2>&1 || true
  end="$(seconds)"
  grep -q "^Verified $5 tracks: $5 good, 0 damaged, 0 stale, 0 foreign$" "$work/run.txt" || {
    echo "korvane-sync --verify=$1 did not find $5 good tracks:" >&2
    cat "$work/run.txt" >&2
    exit 1
  }
  calc "$end - $start"
}
lame_decode() {  # files N at a time
  find "$work/out/Album" -name '*.mp3' -print0 |
    xargs -0 -P "$jobs" -I{} lame --quiet --decode {} /dev/null
}
cat_all() { cat "$1"/Album/*.mp3 > /dev/null; }

for _ in $(seq "$rounds"); do
  keep_best full1 "$(verify_timed true 1 "$work/in" "$work/out" 200)"
  keep_best fullN "$(verify_timed true "$jobs" "$work/in" "$work/out" 200)"
  keep_best lame "$(timed lame_decode)"
  keep_best cat "$(timed cat_all "$work/out")"
  keep_best quickN "$(verify_timed quick "$jobs" "$work/in2000" "$work/out2000" 2000)"
  keep_best cat2000 "$(timed cat_all "$work/out2000")"
done

printf '%-52s %9s\n' "run (best of $rounds, N = $jobs)" "seconds"
printf '%-52s %9.3f\n' "--verify --jobs 1, 200 MP3s of 30 s" "${best[full1]}"
printf '%-52s %9.3f\n' "--verify --jobs N, the same" "${best[fullN]}"
printf '%-52s %9.3f\n' "lame --decode of the same, N at a time" "${best[lame]}"
printf '%-52s %9.3f\n' "cat of the same > /dev/null" "${best[cat]}"
printf '%-52s %9.3f\n' "--verify=quick --jobs N, 2,000 MP3s" "${best[quickN]}"
printf '%-52s %9.3f\n' "cat of the 2,000 > /dev/null" "${best[cat2000]}"
printf '%-52s %9.3f\n' "--verify --jobs 1 / --jobs N" "$(calc "${best[full1]} / ${best[fullN]}")"
printf '%-52s %9.3f\n' "--verify --jobs N / lame --decode N at a time" \
  "$(calc "${best[fullN]} / ${best[lame]}")"
printf '%-52s %9.3f\n' "--verify --jobs N / cat" "$(calc "${best[fullN]} / ${best[cat]}")"
printf '%-52s %9.3f\n' "--verify=quick --jobs N / cat of the 2,000" \
  "$(calc "${best[quickN]} / ${best[cat2000]}")"
