# What the benchmark scripts with the real tools share: the program (the
# release build's, built first, unless named), a work folder removed at the
# end, music-like tracks, and the best-of-rounds bookkeeping.
# Sourced from the repository's root with the script's arguments set;
# `bench_name` names the work folder.

program="${1:-build/release/bin/korvane-sync}"
if [ "$#" -eq 0 ]; then
  scripts/deps.sh
  cmake --preset release > /dev/null
  cmake --build --preset release --target korvane-sync korvane_decode_adapter > /dev/null
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/korvane-${bench_name}-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Music-like material: noise shaped towards low frequencies, so that the
# encoder works as hard as on a real track.
noise() {  # seed wav
  ffmpeg -loglevel error -f lavfi -i "anoisesrc=color=pink:duration=30:seed=$1" \
    -ac 2 -ar 44100 -sample_fmt s16 "$2" -y
}

seconds() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }

# A first sync of INPUT into OUTPUT (emptied first) with --jobs JOBS and any
# further OPTIONS; fails the benchmark unless it made TRACKS MP3s.
timed_first_sync() {  # input output jobs tracks [options...] -> seconds
  rm -rf "$2"
  mkdir "$2"
  local start end
  start="$(seconds)"
  "$program" --jobs "$3" "${@:5}" --log "$work/log.txt" "$1" "$2" > /dev/null 2>&1
  end="$(seconds)"
  [ "$(find "$2" -name '*.mp3' | wc -l)" -eq "$4" ] || {
    echo "korvane-sync --jobs $3 did not convert the $4 tracks of $1" >&2
    exit 1
  }
  calc "$end - $start"
}

# The machine may be shared: each figure is the best of `rounds` rounds, the
# runs taking turns within a round.
rounds=3
declare -A best
keep_best() {  # key seconds
  if [ -z "${best[$1]:-}" ] || [ "$(calc "$2 < ${best[$1]}")" = 1 ]; then best[$1]="$2"; fi
}
