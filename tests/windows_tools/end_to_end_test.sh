#!/usr/bin/env bash
# The Windows download at work under Wine: the zip unpacked into a folder whose
# path holds blanks and non-ASCII characters, and a synchronisation run from
# there (the engine with the Win32 bodies and the zip's real tools) over a tree
# of FLAC, Ogg Vorbis, Monkey's Audio, MP3 and WMA tracks in folders named in
# Cyrillic, accented Latin and scripts outside the ANSI code pages. Every MP3
# must decode (with the Linux tools) to exactly its source's samples, the
# copies must equal their sources, and a second run must transfer nothing.
# usage: end_to_end_test.sh ZIP SYNC_DRIVER TEST_DATA   (WINE, WINEPREFIX set)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
zip=$1 driver=$2 test_data=$3

[ -f "$zip" ] || skip "$zip is missing (the tools and the zip are built by cmake --build --preset windows)"
[ -f "$test_data/mac-399.ape" ] || skip "$test_data/mac-399.ape is missing"
need ffmpeg flac oggenc lame unzip

unpacked="$scratch/Programs ü 日本"
unzip -q "$zip" -d "$unpacked" || { echo "FAIL: $zip does not unpack"; exit 1; }
pf="$unpacked/$(basename "$zip" .zip)/"
cp "$driver" "$pf"
in="$scratch/Музыка in/"
out="$scratch/MP3 mirror ✓/"

# Input entry -> output file. Sources are made from one tone by the Linux tools.
declare -A converted=(
  ["Кино/Группа крови/01 Звезда по имени Солнце.flac"]="Кино/Группа крови/01 Звезда по имени Солнце.mp3"
  ["Café Tacvba/Ñandú ü.ogg"]="Café Tacvba/Ñandú ü.mp3"
  ["日本 アルバム/トラック 1.ape"]="日本 アルバム/トラック 1.mp3"
  ["Σ Greek ✓/02 ✓.ogg"]="Σ Greek ✓/02 ✓.mp3"
  ["Vol. 2/Live.At.Home.flac"]="Vol. 2/Live.At.Home.mp3"
)
copied=("Plain Folder/Song one.mp3" "Plain Folder/Song two.wma" "Кино/Бонус.mp3")
tone "$scratch/tone.wav" 1.5
for entry in "${!converted[@]}" "${copied[@]}"; do
  mkdir -p "$(dirname "$in$entry")"
  case "$entry" in
    *.flac) flac --silent -o "$in$entry" "$scratch/tone.wav" ;;
    *.ogg) oggenc --quiet -o "$in$entry" "$scratch/tone.wav" ;;
    *.ape) cp "$test_data/mac-399.ape" "$in$entry" ;;
    *.mp3) lame --quiet "$scratch/tone.wav" "$in$entry" ;;
    *.wma) ffmpeg -v error -nostdin -i "$scratch/tone.wav" -c:a wmav2 "$in$entry" ;;
  esac
done
# Output that no input stands for.
mkdir -p "$out/Gone"
echo old >"${out}stale.mp3"
echo old >"${out}Gone/old.mp3"

run() {
  "$WINE" "$pf$(basename "$driver")" "$(winpath "$in")" "$(winpath "$out")" </dev/null \
    >"$scratch/run.log" 2>&1
  local status=$?
  [ "$status" -eq 0 ] || { fail "run $1 ended with $status"; cat "$scratch/run.log"; }
  if [ ! -f "${pf}logfile.txt" ]; then
    fail "run $1 wrote no logfile.txt"
    finish ""
  fi
  tr -d '\r' <"${pf}logfile.txt" >"$scratch/logfile-$1.txt"
  [ ! -e "${pf}Temp.wav" ] || fail "run $1 left Temp.wav"
}
count() { grep -c "^$1" "$2"; }

run 1
log=$scratch/logfile-1.txt
transfers=$((${#converted[@]} + ${#copied[@]}))
[ "$(count 'Transfering: ' "$log")" -eq "$transfers" ] ||
  fail "run 1 logged $(count 'Transfering: ' "$log") transfers, not $transfers"
[ "$(count 'Deleting: ' "$log")" -eq 1 ] || fail "run 1 did not delete stale.mp3 alone"
[ "$(count 'Removing: ' "$log")" -eq 1 ] || fail "run 1 did not remove Gone alone"
! grep -q "Impossible" "$log" || fail "run 1 could not start a tool: $(grep Impossible "$log")"
[ ! -e "${out}stale.mp3" ] && [ ! -e "${out}Gone" ] || fail "stale output is still there"

for entry in "${!converted[@]}"; do
  mp3=$out${converted[$entry]}
  if [ ! -s "$mp3" ]; then
    fail "$entry: no ${converted[$entry]}"
    continue
  fi
  expected=$(samples "$in$entry")
  actual=$(samples "$mp3")
  [ "$actual" = "$expected" ] || fail "${converted[$entry]} decodes to $actual samples, its source $expected"
done
for entry in "${copied[@]}"; do
  cmp -s "$in$entry" "$out$entry" || fail "$entry is not copied unchanged"
done

listing() { (cd "$out" && find . -printf '%p %s %T@\n' | LC_ALL=C sort); }
before=$(listing)
run 2
log=$scratch/logfile-2.txt
for line in 'Transfering: ' 'Deleting: ' 'Removing: ' 'Creating: '; do
  [ "$(count "$line" "$log")" -eq 0 ] || fail "run 2 logged: $(grep "^$line" "$log" | head -n 1)"
done
[ "$(listing)" = "$before" ] || fail "run 2 changed the output tree"

finish "$transfers tracks converted or copied under Wine with the zip's tools; the second run did nothing"
