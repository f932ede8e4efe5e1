#!/usr/bin/env bash
# korvane-sync.exe --art --playlists --fat-names from the unpacked zip under
# Wine, with the zip's real tools, over a collection whose names FAT cannot
# hold (folders and a stem with a trailing dot or blank, device names) with
# folder art, an .m3u in the ANSI code page and an .m3u8. A dry run lists
# what the run then does; the run mirrors the art, writes playlists whose
# entries are MP3s of the mirror and names every item as FAT holds it; a
# second run does nothing; an update of a mapped track rewrites its mapped
# MP3; without the options the same tree gives tracks only, under their own
# names. Two inputs that meet at one name leave it to the first by bytes,
# with status 1 on every run.
# usage: device_test.sh ZIP TEST_DATA   (WINE, WINEPREFIX set)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
zip=$1 test_data=$2

need ffmpeg ffprobe flac oggenc lame unzip cmp iconv
unpack_zip "$zip" "$test_data" korvane-sync.exe
in="$scratch/in/" out="$scratch/out/"
mkdir -p "${in}Trail./CD1" "${in}Blank " "${in}AUX" "$out"

# korvane-sync.exe with the arguments given; its status in `status`, its
# standard output without CRs in $scratch/out.txt.
run_sync() {
  "$WINE" "${pf}korvane-sync.exe" "$@" </dev/null >"$scratch/raw.txt" 2>"$scratch/err.txt"
  status=$?
  tr -d '\r' <"$scratch/raw.txt" >"$scratch/out.txt"
}
# The sorted lines of stages 2 to 5 in the last run's standard output.
work() { sed -n '/^2\/5: /,$p' "$scratch/out.txt" | grep -v '^[0-9]/5: \|^$' | LC_ALL=C sort; }
# The output folder's own time to Windows' 100 ns: a run's lock file comes
# and goes in it, and the time it had is given back at that precision.
listing() { (cd "$1" && find . -printf '%p %s %T@\n' |
  sed -E 's/^(\. .* [0-9]+\.[0-9]{7})[0-9]*$/\1/' | LC_ALL=C sort); }
title() { ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 "$1"; }
w_in=$(winpath "$in") w_out=$(winpath "$out")

tone "$scratch/tone.wav" 1.5
flac --silent --tag=TITLE=Song -o "${in}Trail./CD1/01 Song.flac" "$scratch/tone.wav"
oggenc --quiet -o "${in}Trail./Café.ogg" "$scratch/tone.wav"
flac --silent --tag=TITLE=Con -o "${in}Blank /CON.flac" "$scratch/tone.wav"
lame --quiet "$scratch/tone.wav" "${in}Blank /aux.mp3"
cp "$test_data/mac-399.ape" "${in}AUX/x.ape"
echo jpeg >"${in}Trail./cover.jpg"
echo png >"${in}Blank /Folder.PNG"
echo 'not art' >"${in}AUX/back.jpg"
# The .m3u in code page 1252 (é is E9) with Windows' separators, the .m3u8
# in UTF-8 with "/".
printf 'CD1\\01 Song.flac\r\n..\\Blank \\CON.flac\r\nCaf\xe9.ogg\r\n%sBlank \\aux.mp3\r\n' \
  "$w_in" >"${in}Trail./live.m3u"
printf '#EXTM3U\n#EXTINF:1,Con\nCON.flac\n../Trail./CD1/01 Song.flac\nnot here.flac\n' \
  >"${in}Blank /best.m3u8"
# A day old, so that a touch later makes a source newer by more than FAT's
# 2 seconds.
find "$in" -type f -exec touch -d '1 day ago' {} +

i=$w_in o=$w_out
expected=$(LC_ALL=C sort <<EOF
Creating: AUX_
Creating: Blank
Creating: Trail
Creating: Trail\\CD1
Transfering: ${i}AUX\\x.ape to ${o}AUX_\\x.mp3
Transfering: ${i}Blank \\CON.flac to ${o}Blank\\CON_.mp3
Transfering: ${i}Blank \\Folder.PNG to ${o}Blank\\Folder.PNG
Transfering: ${i}Blank \\aux.mp3 to ${o}Blank\\aux_.mp3
Transfering: ${i}Blank \\best.m3u8 to ${o}Blank\\best.m3u8
Transfering: ${i}Trail.\\CD1\\01 Song.flac to ${o}Trail\\CD1\\01 Song.mp3
Transfering: ${i}Trail.\\Café.ogg to ${o}Trail\\Café.mp3
Transfering: ${i}Trail.\\cover.jpg to ${o}Trail\\cover.jpg
Transfering: ${i}Trail.\\live.m3u to ${o}Trail\\live.m3u
EOF
)
all=(--art --playlists --fat-names)

run_sync --dry-run "${all[@]}" "$w_in" "$w_out"
[ "$status" -eq 0 ] || fail "the dry run ended with $status: $(cat "$scratch/err.txt")"
[ "$(work)" = "$expected" ] || fail "the dry run showed: $(diff <(work) <(echo "$expected") | tr '\n' ' ')"
[ -z "$(ls -A "$out")" ] || fail "the dry run changed the output: $(ls -A "$out")"

run_sync "${all[@]}" --jobs 4 "$w_in" "$w_out"
[ "$status" -eq 0 ] || fail "the run ended with $status: $(cat "$scratch/err.txt")"
[ "$(work)" = "$expected" ] || fail "the run did: $(diff <(work) <(echo "$expected") | tr '\n' ' ')"
bad=$(find "$out" -mindepth 1 -printf '%f\n' |
  grep -aiE '["*:<>?\\|]|[. ]$|^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\.|$)')
[ -z "$bad" ] || fail "names that FAT cannot hold: $bad"
cmp -s "${in}Trail./cover.jpg" "${out}Trail/cover.jpg" || fail "Trail/cover.jpg is not the art"
cmp -s "${in}Blank /Folder.PNG" "${out}Blank/Folder.PNG" || fail "Blank/Folder.PNG is not the art"
[ ! -e "${out}AUX_/back.jpg" ] || fail "back.jpg, no folder art, was copied"
cmp -s "${in}Blank /aux.mp3" "${out}Blank/aux_.mp3" || fail "aux_.mp3 is not the copy"
for pair in "Trail./CD1/01 Song.flac:Trail/CD1/01 Song.mp3" "Trail./Café.ogg:Trail/Café.mp3" \
  "Blank /CON.flac:Blank/CON_.mp3" "AUX/x.ape:AUX_/x.mp3"; do
  source=${pair%%:*} mp3=${pair#*:}
  [ -s "$out$mp3" ] && [ "$(samples "$out$mp3")" = "$(samples "$in$source")" ] ||
    fail "$mp3 does not decode to the samples of $source"
done
[ "$(title "${out}Blank/CON_.mp3")" = Con ] || fail "CON_.mp3 has the title $(title "${out}Blank/CON_.mp3")"
expected_live=$(printf 'CD1\\01 Song.mp3\r\n..\\Blank\\CON_.mp3\r\nCaf\xe9.mp3\r\n%sBlank\\aux_.mp3\r\n' "$w_out")
[ "$(cat "${out}Trail/live.m3u")" = "$expected_live" ] ||
  fail "live.m3u reads: $(od -c "${out}Trail/live.m3u" | head -n 8 | tr '\n' ' ')"
[ "$(cat "${out}Blank/best.m3u8")" = "$(printf '#EXTM3U\n#EXTINF:1,Con\nCON_.mp3\n../Trail/CD1/01 Song.mp3\nnot here.flac\n')" ] ||
  fail "best.m3u8 reads: $(cat "${out}Blank/best.m3u8" | tr '\n' '|')"
# Every entry that named a track of the input is an MP3 of the mirror.
for playlist in "Trail/live.m3u" "Blank/best.m3u8"; do
  folder=$(dirname "$out$playlist")
  while IFS= read -r entry; do
    case "$entry" in '#'* | '' | 'not here.flac') continue ;; esac
    entry=${entry//\\//}
    case "$entry" in Z:/*) path=${entry#Z:} ;; *) path=$folder/$entry ;; esac
    path=$(realpath -m "$path")
    [[ -f $path && $path == *.mp3 && $path/ == "${out}"* ]] ||
      fail "$playlist: the entry $entry is no MP3 of the mirror"
  done < <(iconv -f CP1252 -t UTF-8 "$out$playlist" | tr -d '\r')
done

before=$(listing "$out")
run_sync "${all[@]}" --jobs 4 "$w_in" "$w_out"
[ "$status" -eq 0 ] || fail "the second run ended with $status: $(cat "$scratch/err.txt")"
[ -z "$(work)" ] || fail "the second run did: $(work | tr '\n' ' ')"
[ "$(listing "$out")" = "$before" ] || fail "the second run changed the output"

# A mere touch of a FLAC source: its mapped MP3 is re-tagged.
touch "${in}Blank /CON.flac"
run_sync "${all[@]}" --update "$w_in" "$w_out"
[ "$status" -eq 0 ] || fail "the update ended with $status: $(cat "$scratch/err.txt")"
[ "$(work)" = "Updating tags: ${i}Blank \\CON.flac to ${o}Blank\\CON_.mp3" ] ||
  fail "the update did: $(work | tr '\n' ' ')"

# Without the options: tracks only, each under its own name.
out2="$scratch/plain/"
mkdir -p "$out2"
run_sync --jobs 4 "$w_in" "$(winpath "$out2")"
[ "$status" -eq 0 ] || fail "the run without the options ended with $status: $(cat "$scratch/err.txt")"
plain=$(cd "$out2" && find . -type f ! -name .korvane-mirror -printf '%P\n' | LC_ALL=C sort)
[ "$plain" = "$(printf '%s\n' 'AUX/x.mp3' 'Blank /CON.mp3' 'Blank /aux.mp3' 'Trail./CD1/01 Song.mp3' 'Trail./Café.mp3' | LC_ALL=C sort)" ] ||
  fail "without the options the output holds: $(echo "$plain" | tr '\n' '|')"

# Two inputs of a folder that meet at one name, on every run.
twice="$scratch/twice/" out3="$scratch/twice out/"
mkdir -p "${twice}Dup" "${twice}Dup." "${twice}Songs" "$out3"
flac --silent -o "${twice}Dup/a.flac" "$scratch/tone.wav"
flac --silent -o "${twice}Dup./b.flac" "$scratch/tone.wav"
flac --silent --tag=TITLE=first -o "${twice}Songs/CON.flac" "$scratch/tone.wav"
flac --silent --tag=TITLE=second -o "${twice}Songs/CON_.flac" "$scratch/tone.wav"
w_twice=$(winpath "$twice")
for round in 1 2; do
  run_sync --fat-names "$w_twice" "$(winpath "$out3")"
  [ "$status" -eq 1 ] || fail "round $round with inputs that meet ended with $status: $(cat "$scratch/err.txt")"
  refused=$(grep -a '^Failed to' "$scratch/err.txt" | tr -d '\r' | LC_ALL=C sort)
  [ "$refused" = "$(printf 'Failed to create: %s\n' "${w_twice}Dup." "${w_twice}Songs\\CON_.flac" | LC_ALL=C sort)" ] ||
    fail "round $round told: $(echo "$refused" | tr '\n' '|')"
  files=$(cd "$out3" && find . -type f ! -name .korvane-mirror -printf '%P\n' | LC_ALL=C sort)
  [ "$files" = "$(printf '%s\n' Dup/a.mp3 Songs/CON_.mp3)" ] || fail "round $round made: $(echo "$files" | tr '\n' '|')"
  [ "$(title "${out3}Songs/CON_.mp3")" = first ] || fail "CON_.mp3 is not CON.flac's"
done

finish "art, playlists and FAT names under Wine: mirrored, resolved, valid; a second run did nothing; inputs that meet told on every run"
