# What the benchmark scripts with the real tools share: the program (the
# release build's, built first, unless named), a work folder removed at the
# end, music-like tracks, and the best-of-rounds bookkeeping.
# Sourced from the repository's root with the script's arguments set;
# `bench_name` names the work folder.

program="${1:-build/release/bin/korvane-sync}"
if [ "$#" -eq 0 ]; then
  scripts/deps.sh
  cmake --preset release > /dev/null
  cmake --build --preset release --target korvane-sync korvane_ape_adapter > /dev/null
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

# The machine may be shared: each figure is the best of `rounds` rounds, the
# runs taking turns within a round.
rounds=3
declare -A best
keep_best() {  # key seconds
  if [ -z "${best[$1]:-}" ] || [ "$(calc "$2 < ${best[$1]}")" = 1 ]; then best[$1]="$2"; fi
}
