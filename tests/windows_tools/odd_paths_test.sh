#!/usr/bin/env bash
# Names and paths that Windows does not read as they are written, and links,
# under Wine from the unpacked zip with its real tools: the engine with the
# window's command lines (driven without a window) and korvane-sync.exe with
# four jobs (the decoders piped into the encoder). Over
# - folders and stems with a trailing dot or blank, or named as a device
#   (NUL, PRN, CON, AUX, COM1, LPT1), each with a FLAC, an Ogg Vorbis, a
#   Monkey's Audio and an MP3 track;
# - 8 nested folders of 34 characters below an output root of 100;
# - Straße in the input beside STRASSE in the output (one name to a
#   linguistic comparison, two to the file system);
# - Кино/Альбом in the input, and the album's MP3 in КИНО/АЛЬБОМ of the
#   output (folders renamed in case): the folders take the input's names
#   and the MP3 is kept, not converted again
# a run converts and copies every track under its own name, leaves no other
# file anywhere, and a second run does nothing. Over an output whose files
# and folders are Unix links into the input (which Wine deletes the targets
# of), no file of the input is deleted or changed, each link stays and is
# told of as "Skipped link: ", and so is a link to a file of the output named
# as that file with a trailing dot.
# usage: odd_paths_test.sh ZIP SYNC_DRIVER TEST_DATA   (WINE, WINEPREFIX set)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
zip=$1 driver=$2 test_data=$3

need ffmpeg flac oggenc lame unzip
unpack_zip "$zip" "$test_data" korvane-sync.exe
cp "$driver" "$pf"
driver_exe=$pf$(basename "$driver")
logs="$scratch/logs"
mkdir -p "$logs"

# The output root: 100 characters in its Windows form, separator included.
prefix=$(winpath "$scratch/")
root_name=$(printf '%*s' $((100 - ${#prefix} - 1)) '' | tr ' ' o)
in="$scratch/in/"
out="$scratch/$root_name/"
[ "${#root_name}" -gt 0 ] && [ "$(winpath "$out" | wc -m)" -eq 100 ] ||
  { echo "FAIL: no output root of 100 characters below $scratch"; exit 1; }

# Input entries. Each stem kind has a folder of its own, as a FLAC and an
# Ogg track of one stem would share one MP3.
tracks=()
for name in "Trail." "Blank " NUL PRN CON AUX COM1 LPT1; do
  for kind in flac ogg ape mp3; do
    tracks+=("$name/01 $kind.$kind" "Stems $kind/$name.$kind")
  done
done
deep=
for i in 1 2 3 4 5 6 7 8; do deep="${deep}Folder of thirty-four characters $i/"; done
for kind in flac ogg ape mp3; do tracks+=("$deep$kind track.$kind"); done
tracks+=("Straße/01 Straße.mp3" "Кино/Альбом/01 Песня.flac")

output_of() { case "$1" in *.mp3) printf '%s' "$1" ;; *) printf '%s' "${1%.*}.mp3" ;; esac; }

# (Of an Ogg file much shorter, ffmpeg decodes less than the whole.)
tone "$scratch/tone.wav" 1.5
for entry in "${tracks[@]}"; do
  mkdir -p "$(dirname "$in$entry")"
  case "$entry" in
    *.flac) flac --silent -o "$in$entry" "$scratch/tone.wav" ;;
    *.ogg) oggenc --quiet -o "$in$entry" "$scratch/tone.wav" ;;
    *.ape) cp "$test_data/mac-399.ape" "$in$entry" ;;
    *.mp3) lame --quiet "$scratch/tone.wav" "$in$entry" ;;
  esac
done
lame --quiet "$scratch/tone.wav" "$scratch/converted before.mp3"
stale_output() {
  rm -rf "$out"
  mkdir -p "${out}STRASSE" "${out}КИНО/АЛЬБОМ"
  echo old >"${out}STRASSE/01 x.mp3"
  cp "$scratch/converted before.mp3" "${out}КИНО/АЛЬБОМ/01 Песня.mp3"
}

# Every file below the scratch folder outside the output, the logs and the
# run log, sorted: what a run must leave as it was.
elsewhere() {
  find "$scratch" \( -path "${out%/}" -o -path "$logs" -o -path "${pf}logfile.txt" \) -prune \
    -o -type f -printf '%p\n' | LC_ALL=C sort
}
# The output folder's own time to Windows' 100 ns: a run's lock file comes
# and goes in it, and the time it had is given back at that precision.
listing() { (cd "$1" && find . -printf '%p %s %m %T@\n' |
  sed -E 's/^(\. .* [0-9]+\.[0-9]{7})[0-9]*$/\1/' | LC_ALL=C sort); }

check_first_run() {
  local what=$1 entry expected
  expected=$(for entry in "${tracks[@]}"; do output_of "$entry"; echo; done | LC_ALL=C sort)
  # The mark that the output is a mirror aside.
  local made
  made=$(cd "$out" && find . -type f ! -name .korvane-mirror -printf '%P\n' | LC_ALL=C sort)
  [ "$made" = "$expected" ] ||
    fail "$what: the output holds other files than the tracks': $(diff <(echo "$made") <(printf '%s\n' "$expected") | head -n 6 | tr '\n' ' ')"
  for entry in "${tracks[@]}"; do
    local mp3=$out$(output_of "$entry")
    case "$entry" in
      *.mp3) cmp -s "$in$entry" "$mp3" || fail "$what: $entry is not copied unchanged" ;;
      *)
        [ -s "$mp3" ] && [ "$(samples "$mp3")" = "$(samples "$in$entry")" ] ||
          fail "$what: $(output_of "$entry") does not decode to its source's samples"
        ;;
    esac
  done
  [ "$(elsewhere)" = "$elsewhere_before" ] ||
    fail "$what: files elsewhere: $(comm -13 <(printf '%s\n' "$elsewhere_before") <(elsewhere) | tr '\n' ' ')"
}

check_second_run() {
  local what=$1 log=$2 line
  for line in 'Transfering: ' 'Deleting: ' 'Removing: ' 'Creating: '; do
    ! grep -aq "^$line" "$log" || fail "$what: the second run logged $(grep -a "^$line" "$log" | head -n 1)"
  done
  [ "$(listing "$out")" = "$output_before" ] || fail "$what: the second run changed the output"
}

# The window's way, then korvane-sync.exe, each over the stale output.
for way in window sync; do
  stale_output
  elsewhere_before=$(elsewhere)
  for run in 1 2; do
    if [ "$way" = window ]; then
      "$WINE" "$driver_exe" "$(winpath "$in")" "$(winpath "$out")" </dev/null >"$logs/$way-$run.txt" 2>&1
    else
      "$WINE" "${pf}korvane-sync.exe" --jobs 4 "$(winpath "$in")" "$(winpath "$out")" </dev/null \
        >"$logs/$way-$run.txt" 2>&1
    fi
    status=$?
    [ "$status" -eq 0 ] || { fail "$way run $run ended with $status"; tail -n 5 "$logs/$way-$run.txt"; }
    tail -c +4 "${pf}logfile.txt" | tr -d '\r' >"$logs/$way-$run.log"
    if [ "$run" = 1 ]; then
      check_first_run "$way"
      # The log (UTF-8 after its mark) names them whole, and so does
      # korvane-sync's standard output.
      [ "$(grep -ac '^Renaming: ' "$logs/$way-$run.log")" = 2 ] ||
        fail "$way: the log does not tell of the two folders renamed"
      grep -aqx 'Renaming: КИНО to Кино' "$logs/$way-$run.log" ||
        fail "$way: no \"Renaming: КИНО to Кино\" in the log"
      [ "$way" = window ] || tr -d '\r' <"$logs/$way-$run.txt" | grep -aqx 'Renaming: КИНО to Кино' ||
        fail "$way: no \"Renaming: КИНО to Кино\" on standard output"
      ! grep -aq '^Transfering: .*01 Песня' "$logs/$way-$run.log" ||
        fail "$way: the album renamed in case was converted again"
      cmp -s "$scratch/converted before.mp3" "${out}Кино/Альбом/01 Песня.mp3" ||
        fail "$way: the MP3 of the album renamed in case is not the one converted before"
      output_before=$(listing "$out")
    else
      check_second_run "$way" "$logs/$way-$run.log"
    fi
  done
done

# Links. The output holds Unix links to input files and folders: where the
# run would delete them (stage 4, and the folder removal of stage 2), each
# stays and is told of.
lin="$scratch/link in/"
lout="$scratch/link out/"
mkdir -p "${lin}Album" "${lin}Loose" "${lin}Empty" "${lout}Album" "${lout}Gone"
echo cover >"${lin}Album/cover.jpg"
cp "$in$deep/mp3 track.mp3" "${lin}Album/01 a.mp3"
cp "$in$deep/flac track.flac" "${lin}Album/keep.flac"
cp "$in$deep/mp3 track.mp3" "${lin}Loose/stray source.mp3"
chmod a-w "${lin}Loose/stray source.mp3"
ln -s "${lin}Album/cover.jpg" "${lout}Album/cover.jpg"
ln -s "${lin}Album/01 a.mp3" "${lout}Album/old.mp3"
ln -s "${lin}Loose/stray source.mp3" "${lout}stray.mp3"
ln -s "${lin}Loose/stray source.mp3" "${lout}Gone/inner.mp3"
ln -s "${lin}Loose" "${lout}Gone/sub"
ln -s "${lin}Empty" "${lout}Empty folder link"
links=("Album/cover.jpg" "Album/old.mp3" "stray.mp3" "Gone/inner.mp3" "Gone/sub" "Empty folder link")
input_state() { (cd "$lin" && find . -printf '%p %y %s %m %T@\n' -type f -exec md5sum {} + | LC_ALL=C sort); }
input_before=$(input_state)

# The messages of the driver's run (one "message: " line each), each once.
# (A file link in a folder that stage 2 removes is met by stage 4 again.)
messages() { sed -n 's/^message: //p' "$1" | tr -d '\r' | LC_ALL=C sort -u; }
told() { grep -a '^Skipped link: ' "$1" | LC_ALL=C sort -u; }
skipped() {
  local link
  for link in "$@"; do printf 'Skipped link: %s\n' "$(winpath "$lout$link")"; done | LC_ALL=C sort -u
}

check_links() {
  local what=$1 link
  [ "$(input_state)" = "$input_before" ] || fail "$what: the input changed: $(diff <(printf '%s\n' "$input_before") <(input_state) | head -n 4 | tr '\n' ' ')"
  for link in "${links[@]}"; do [ -L "$lout$link" ] || fail "$what: the link $link is gone"; done
  ! grep -aq "Could NOT delete\|Failed to" "$2" || fail "$what: $(grep -a 'Could NOT delete\|Failed to' "$2" | head -n 1)"
}

"$WINE" "$driver_exe" "$(winpath "$lin")" "$(winpath "$lout")" </dev/null >"$logs/links-1.txt" 2>&1
tail -c +4 "${pf}logfile.txt" | tr -d '\r' >"$logs/links-1.log"
check_links "links, run 1" "$logs/links-1.log"
[ "$(messages "$logs/links-1.txt")" = "$(skipped "${links[@]}")" ] ||
  fail "links, run 1: the messages were [$(messages "$logs/links-1.txt" | tr '\n' '|')]"
[ "$(told "$logs/links-1.log")" = "$(skipped "${links[@]}")" ] ||
  fail "links, run 1: the log tells of [$(told "$logs/links-1.log" | tr '\n' '|')]"
[ -s "${lout}Album/keep.mp3" ] && cmp -s "${lin}Album/01 a.mp3" "${lout}Album/01 a.mp3" ||
  fail "links, run 1: the tracks beside the links were not transferred"

# A link named as an output file with a trailing dot, to that file: Wine
# names the link's target as it names the link, yet the file stays.
ln -s "${lout}Album/keep.mp3" "${lout}Album/keep.mp3."
keep_before=$(stat -c '%i %s %Y' "${lout}Album/keep.mp3")
rm -f "${pf}logfile.txt"
"$WINE" "${pf}korvane-sync.exe" --jobs 4 "$(winpath "$lin")" "$(winpath "$lout")" </dev/null \
  >"$logs/links-2.txt" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "links, korvane-sync.exe ended with $status"
tail -c +4 "${pf}logfile.txt" | tr -d '\r' >"$logs/links-2.log"
check_links "links, korvane-sync.exe" "$logs/links-2.log"
[ "$(told "$logs/links-2.log")" = "$(skipped "${links[@]}" "Album/keep.mp3.")" ] ||
  fail "links, korvane-sync.exe: the log tells of [$(told "$logs/links-2.log" | tr '\n' '|')]"
[ "$(stat -c '%i %s %Y' "${lout}Album/keep.mp3")" = "$keep_before" ] ||
  fail "links, korvane-sync.exe: the file that the look-alike link points to changed"
[ -L "${lout}Album/keep.mp3." ] || fail "links, korvane-sync.exe: the look-alike link is gone"

finish "odd names and long paths converted and copied both ways, a second run did nothing; links kept, the input unchanged"
