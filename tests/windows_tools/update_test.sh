#!/usr/bin/env bash
# korvane-sync.exe --update from the unpacked zip under Wine, with the zip's
# real tools: after a first run, sources re-tagged (metaflac), given new
# audio, only touched, an Ogg Vorbis source re-tagged and a copied MP3
# replaced. A dry run lists exactly those and changes nothing; the update
# brings exactly those up to date (tags read back with ffprobe, audio by a
# decode), a re-tag or a touch keeps the MP3's audio and identity, and a
# second update does nothing. Then an encoder that fails keeps the old MP3
# (a re-tag needs none and is done), and an interrupt during updates leaves
# each MP3 old or new, never a mix, and nothing else.
# usage: update_test.sh ZIP TEST_DATA   (WINE, WINEPREFIX set)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
zip=$1 test_data=$2

need ffmpeg ffprobe flac metaflac oggenc lame unzip cmp
unpack_zip "$zip" "$test_data" korvane-sync.exe
in="$scratch/Музыка in/"
out="$scratch/MP3 mirror ✓/"
mkdir -p "${in}Кино" "$out"

# korvane-sync.exe with the arguments given; its status in `status`, its
# standard output without CRs in $scratch/out.txt.
run_sync() {
  "$WINE" "${pf}korvane-sync.exe" "$@" </dev/null >"$scratch/raw.txt" 2>"$scratch/err.txt"
  status=$?
  tr -d '\r' <"$scratch/raw.txt" >"$scratch/out.txt"
}
# The sorted lines of stage 5 in the last run's standard output.
stage_five() { sed -n '/^5\/5: Adding new files\.\.\.$/,$p' "$scratch/out.txt" | sed 1d | LC_ALL=C sort; }
title() { ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 "$1"; }
identity() { ffprobe -v error -show_entries format_tags=KORVANE_SOURCE -of default=nw=1:nk=1 "$1"; }
# The output folder's own time to Windows' 100 ns: a run's lock file comes
# and goes in it, and the time it had is given back at that precision.
listing() { (cd "$1" && find . -printf '%p %s %T@\n' |
  sed -E 's/^(\. .* [0-9]+\.[0-9]{7})[0-9]*$/\1/' | LC_ALL=C sort); }
leftovers() { find "$1" \( -name '*.tmp' -o -name '*.tmp.*' -o -name '*.wav' \) -printf '%P\n'; }
w_in=$(winpath "$in") w_out=$(winpath "$out")

tone "$scratch/tone.wav" 1.5
tone "$scratch/long.wav" 2.5
for name in tags audio touched same; do
  flac --silent --tag="TITLE=Old $name" -o "${in}Кино/$name.flac" "$scratch/tone.wav"
done
oggenc --quiet -t "Old song" -o "${in}Кино/song.ogg" "$scratch/tone.wav"
lame --quiet "$scratch/tone.wav" "${in}Кино/copy.mp3"
touch -d '1 day ago' "${in}Кино/"*
run_sync --jobs 4 "$w_in" "$w_out"
[ "$status" -eq 0 ] || { fail "the first run ended with $status"; cat "$scratch/err.txt"; }
mkdir -p "$scratch/before"
cp -p "${out}Кино/"* "$scratch/before/"
audio_identity=$(identity "${out}Кино/audio.mp3")

metaflac --remove-tag=TITLE --set-tag="TITLE=New tags" "${in}Кино/tags.flac"
flac --silent -f --tag="TITLE=Old audio" -o "${in}Кино/audio.flac" "$scratch/long.wav"
touch "${in}Кино/touched.flac"
oggenc --quiet -t "New song" -o "${in}Кино/song.ogg" "$scratch/tone.wav"
lame --quiet "$scratch/long.wav" "${in}Кино/copy.mp3"
i="${w_in}Кино\\" o="${w_out}Кино\\"
expected=$(LC_ALL=C sort <<EOF
Transfering: ${i}audio.flac to ${o}audio.mp3
Transfering: ${i}song.ogg to ${o}song.mp3
Transfering: ${i}copy.mp3 to ${o}copy.mp3
Updating tags: ${i}tags.flac to ${o}tags.mp3
Updating tags: ${i}touched.flac to ${o}touched.mp3
EOF
)

before=$(listing "$out")
run_sync --dry-run --update "$w_in" "$w_out"
[ "$status" -eq 0 ] || fail "--dry-run --update ended with $status: $(cat "$scratch/err.txt")"
[ "$(stage_five)" = "$expected" ] || fail "--dry-run --update showed: $(stage_five)"
run_sync --jobs 4 "$w_in" "$w_out"
[ -z "$(stage_five)" ] || fail "a run without --update did: $(stage_five)"
[ "$(listing "$out")" = "$before" ] || fail "the dry run or the run without --update changed the output"

run_sync --update --jobs 4 "$w_in" "$w_out"
[ "$status" -eq 0 ] || fail "--update ended with $status: $(cat "$scratch/err.txt")"
[ "$(stage_five)" = "$expected" ] || fail "--update did: $(stage_five)"
[ "$(title "${out}Кино/tags.mp3")" = "New tags" ] || fail "tags.mp3 has the title $(title "${out}Кино/tags.mp3")"
[ "$(title "${out}Кино/song.mp3")" = "New song" ] || fail "song.mp3 has the title $(title "${out}Кино/song.mp3")"
for name in tags touched; do
  [ "$(identity "${out}Кино/$name.mp3")" = "$(identity "$scratch/before/$name.mp3")" ] ||
    fail "$name.mp3 has another identity"
  [ "$(samples "${out}Кино/$name.mp3")" = "$(samples "$scratch/before/$name.mp3")" ] ||
    fail "$name.mp3 has other audio"
done
[ "$(identity "${out}Кино/audio.mp3")" != "$audio_identity" ] || fail "audio.mp3 kept its old identity"
[ "$(samples "${out}Кино/audio.mp3")" = "$(samples "$scratch/long.wav")" ] ||
  fail "audio.mp3 decodes to $(samples "${out}Кино/audio.mp3") samples, its source $(samples "$scratch/long.wav")"
cmp -s "${in}Кино/copy.mp3" "${out}Кино/copy.mp3" || fail "copy.mp3 is not the new source"
cmp -s "$scratch/before/same.mp3" "${out}Кино/same.mp3" || fail "same.mp3 changed"
for source in "${in}Кино/"*; do
  name=$(basename "$source")
  [ "$(stat -c %Y "$source")" = "$(stat -c %Y "${out}Кино/${name%.*}.mp3")" ] ||
    fail "the MP3 of $name has not its source's time"
done
[ -z "$(leftovers "$out")" ] || fail "--update left $(leftovers "$out")"

updated=$(listing "$out")
run_sync --update --jobs 4 "$w_in" "$w_out"
[ "$status" -eq 0 ] && [ -z "$(stage_five)" ] || fail "the second --update ended with $status and did: $(stage_five)"
[ "$(listing "$out")" = "$updated" ] || fail "the second --update changed the output"

# An encoder that runs and fails (the FLAC tool given LAME's arguments): the
# MP3 that needs a new encode stays as it was; the re-tag needs no encoder.
cp "${pf}Lame/lame.exe" "$scratch/lame.exe"
cp "${pf}FLAC/flac.exe" "${pf}Lame/lame.exe"
flac --silent -f --tag="TITLE=Old audio" -o "${in}Кино/audio.flac" "$scratch/tone.wav"
metaflac --remove-tag=TITLE --set-tag="TITLE=Newer tags" "${in}Кино/tags.flac"
# Their MP3s ten minutes older than the sources, however fast this went.
for name in audio tags; do touch -r "${in}Кино/$name.flac" -d '-600 seconds' "${out}Кино/$name.mp3"; done
cp -p "${out}Кино/audio.mp3" "$scratch/audio-kept.mp3"
run_sync --update --jobs 4 "$w_in" "$w_out"
[ "$status" -eq 1 ] || fail "an update whose encode fails ended with $status, not 1"
[ "$(stage_five)" = "$(LC_ALL=C sort <<EOF
Failed to convert: ${i}audio.flac
Updating tags: ${i}tags.flac to ${o}tags.mp3
EOF
)" ] || fail "the update whose encode fails did: $(stage_five)"
cmp -s "$scratch/audio-kept.mp3" "${out}Кино/audio.mp3" || fail "the failing encode changed audio.mp3"
[ "$(title "${out}Кино/tags.mp3")" = "Newer tags" ] || fail "the re-tag was not done beside the failing encode"
[ -z "$(leftovers "$out")" ] || fail "the failing encode left $(leftovers "$out")"
cp "$scratch/lame.exe" "${pf}Lame/lame.exe"

# An interrupt while updates are on their way: under each name the old MP3
# or the whole new one, nothing else, and the log names the new ones.
long="$scratch/Long/" long_out="$scratch/Long out/"
mkdir -p "$long" "$long_out"
tone "$scratch/longer.wav" 30
for k in $(seq 10 17); do flac --silent --tag=TITLE=Old -o "${long}$k.flac" "$scratch/tone.wav"; done
touch -d '1 day ago' "$long"*
run_sync --jobs 4 "$(winpath "$long")" "$(winpath "$long_out")"
[ "$status" -eq 0 ] || fail "the first run of the long tracks ended with $status"
mkdir -p "$scratch/long before"
cp -p "$long_out"* "$scratch/long before/"
for k in $(seq 10 17); do flac --silent -f --tag=TITLE=New -o "${long}$k.flac" "$scratch/longer.wav"; done
"$WINE" "${pf}korvane-sync.exe" --update --jobs 4 --log "$(winpath "$scratch/long.log")" \
  "$(winpath "$long")" "$(winpath "$long_out")" </dev/null >/dev/null 2>"$scratch/err.txt" &
program=$!
# Once one MP3 is renewed (the new audio is longer) and others are on
# their way.
renewed_one() {
  local mp3
  for mp3 in "$scratch/long before/"*; do
    [ "$(stat -c %s "$mp3")" = "$(stat -c %s "$long_out$(basename "$mp3")")" ] || return 0
  done
  return 1
}
tries=0
until renewed_one && [ -n "$(find "$long_out" -name '.korvane-*' -print -quit)" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 1200 ] || ! kill -0 "$program" 2>/dev/null; then
    fail "no update was seen in progress"
    break
  fi
  sleep 0.05
done
kill -INT "$program"
wait "$program"
status=$?
[ "$status" -eq 130 ] || fail "the interrupted update ended with $status, not 130: $(cat "$scratch/err.txt")"
[ -z "$(leftovers "$long_out")" ] || fail "the interrupted update left $(leftovers "$long_out")"
[ "$(ls "$long_out")" = "$(ls "$scratch/long before")" ] || fail "the interrupted update left: $(ls "$long_out")"
logged=$(tr -d '\r' <"$scratch/long.log" | sed -n 's/^Transfering: .* to .*\\\([0-9]*\.mp3\)$/\1/p' | sort)
renewed=
for mp3 in $(ls "$long_out"); do
  cmp -s "$long_out$mp3" "$scratch/long before/$mp3" && continue
  renewed="$renewed $mp3"
  [ "$(title "$long_out$mp3")" = New ] && [ "$(samples "$long_out$mp3")" = "$(samples "$scratch/longer.wav")" ] ||
    fail "$mp3 is neither the old MP3 nor the whole new one"
done
[ "$(echo $renewed)" = "$(echo $logged)" ] || fail "the log names $(echo $logged), the output renewed $(echo $renewed)"

finish "korvane-sync.exe --update under Wine brought exactly the changed tracks up to date (a dry run, a second update, a failing encode and an interrupt with$renewed renewed behaved)"
