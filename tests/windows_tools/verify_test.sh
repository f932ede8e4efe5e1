#!/usr/bin/env bash
# korvane-sync.exe --verify from the unpacked zip under Wine, with the zip's
# real tools: a mirror damaged from outside (truncate, dd), a source given
# new audio with its old time. --verify and --verify=quick name exactly the
# damaged and stale tracks, none of the good ones, with status 1;
# --verify --update transfers them again, and a second --verify is clean
# with status 0.
# usage: verify_test.sh ZIP TEST_DATA   (WINE, WINEPREFIX set)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
zip=$1 test_data=$2

need ffmpeg flac oggenc lame unzip dd truncate
unpack_zip "$zip" "$test_data" korvane-sync.exe
in="$scratch/Музыка in/"
out="$scratch/MP3 mirror ✓/"
mkdir -p "${in}Кино" "$out"

run_sync() {
  "$WINE" "${pf}korvane-sync.exe" "$@" </dev/null >"$scratch/raw.txt" 2>"$scratch/err.txt"
  status=$?
  tr -d '\r' <"$scratch/raw.txt" >"$scratch/out.txt"
}
# The verification's lines of the last run, sorted.
findings() { grep -E '^(Damaged|Stale): |^Verified ' "$scratch/out.txt" | LC_ALL=C sort; }
w_in=$(winpath "$in") w_out=$(winpath "$out")

tone "$scratch/tone.wav" 2
tone "$scratch/long.wav" 8
tone "$scratch/other.wav" 1
for name in half cut good edited; do
  flac --silent -o "${in}Кино/$name.flac" "$scratch/tone.wav"
done
flac --silent -o "${in}Кино/zeros.flac" "$scratch/long.wav"
oggenc --quiet -o "${in}Кино/song.ogg" "$scratch/tone.wav"
lame --quiet "$scratch/tone.wav" "${in}Кино/copy.mp3"
run_sync --jobs 4 "$w_in" "$w_out"
[ "$status" -eq 0 ] || { fail "the first run ended with $status"; cat "$scratch/err.txt"; }

o="${out}Кино/"
truncate -s "$(($(stat -c %s "${o}half.mp3") / 2))" "${o}half.mp3"
truncate -s "-100" "${o}cut.mp3"
dd if=/dev/zero of="${o}zeros.mp3" bs=1 seek=20000 count=2000 conv=notrunc status=none
printf 'x' | dd of="${o}copy.mp3" bs=1 seek=10 conv=notrunc status=none
# New audio, its time older than the MP3's: only its identity tells.
flac --silent -f -o "${in}Кино/edited.flac" "$scratch/other.wav"
touch -d '1 day ago' "${in}Кино/edited.flac"

w="${w_out}Кино\\"
expected_quick=$(LC_ALL=C sort <<EOF
Damaged: ${w}copy.mp3 (bytes differ from its source)
Damaged: ${w}cut.mp3 (ends early)
Damaged: ${w}half.mp3 (ends early)
Stale: ${w}edited.mp3
Verified 7 tracks: 3 good, 3 damaged, 1 stale, 0 foreign
EOF
)
run_sync --verify=quick --jobs 4 "$w_in" "$w_out"
[ "$status" -eq 1 ] || fail "--verify=quick ended with $status: $(cat "$scratch/err.txt")"
[ "$(findings)" = "$expected_quick" ] || fail "--verify=quick found: $(findings)"

run_sync --verify --jobs 4 "$w_in" "$w_out"
[ "$status" -eq 1 ] || fail "--verify ended with $status: $(cat "$scratch/err.txt")"
grep -q "^Damaged: ${w//\\/\\\\}zeros.mp3 (decode error at frame [0-9]*)$" "$scratch/out.txt" ||
  fail "--verify did not find zeros.mp3: $(findings)"
[ "$(findings | grep -v zeros.mp3 | sed 's/2 good, 4 damaged/3 good, 3 damaged/')" = "$expected_quick" ] ||
  fail "--verify found: $(findings)"

run_sync --verify --update --jobs 4 "$w_in" "$w_out"
[ "$status" -eq 0 ] || fail "--verify --update ended with $status: $(cat "$scratch/err.txt")"
# The update's own stage may take some first (an MP3 whose time the damage
# changed is compared again, the edited source's time is not its MP3's):
# every one that is left is repaired.
grep -q '^Repaired \([0-9]*\) of \1 tracks$' "$scratch/out.txt" ||
  fail "--verify --update: $(cat "$scratch/out.txt")"
run_sync --verify --jobs 4 "$w_in" "$w_out"
[ "$status" -eq 0 ] || fail "the second --verify ended with $status"
[ "$(findings)" = "Verified 7 tracks: 7 good, 0 damaged, 0 stale, 0 foreign" ] ||
  fail "the second --verify found: $(findings)"
cmp -s "${in}Кино/copy.mp3" "${o}copy.mp3" || fail "copy.mp3 is not its source's copy"
for name in half cut zeros edited; do
  [ "$(samples "${o}$name.mp3")" = "$(samples "${in}Кино/$name.flac")" ] ||
    fail "$name.mp3 does not decode to its source's length"
done

finish "korvane-sync.exe --verify under Wine named exactly the damaged and stale tracks and --update repaired them"
