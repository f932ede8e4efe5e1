#!/usr/bin/env bash
# korvane-sync.exe from the unpacked zip under Wine, with the zip's real tools:
# the end-to-end test's tree (every track kind, names in Cyrillic, accented
# Latin and scripts outside the ANSI code pages) mirrored with one job and
# with eight, each run's log the same as the window-less driver's; a track
# that fails among parallel ones; an interrupt (SIGINT to the wine process,
# which Wine hands to the program as Ctrl+C) in the middle of parallel
# conversions, and a second run over the same output meanwhile; a dry run;
# the empty-input refusal; bad arguments, a run log in the input or a folder;
# the formats beyond the window's, with and without --formats all.
# usage: sync_test.sh ZIP SYNC_DRIVER TEST_DATA   (WINE, WINEPREFIX set)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
zip=$1 driver=$2 test_data=$3

need ffmpeg flac oggenc lame unzip iconv
unpack_zip "$zip" "$test_data" korvane-sync.exe
cp "$driver" "$pf"
in="$scratch/Музыка in/"
out="$scratch/MP3 mirror ✓/"

. "$here/tree.sh"
make_tree
pristine="$scratch/pristine output"
cp -a "$out" "$pristine"
reset_output() {
  rm -rf "$out"
  cp -a "$pristine" "$out"
}

# korvane-sync.exe with the arguments given; its status in `status`, its
# standard output and error in $scratch/out.txt and err.txt.
run_sync() {
  "$WINE" "${pf}korvane-sync.exe" "$@" </dev/null >"$scratch/out.txt" 2>"$scratch/err.txt"
  status=$?
}

# What a run left that only a run in progress may hold.
leftovers() {
  find "$1" \( -name '*.tmp' -o -name '*.tmp.*' -o -name '*.wav' \) -printf '%P\n'
  [ ! -e "${pf}Temp.wav" ] || echo "Temp.wav in the program folder"
}

# Each log line is printed as it is written: standard output and the log
# both in UTF-8 (CR LF as the C runtime writes text; the log after its
# mark), every name whole.
check_printed_log() {
  tr -d '\r' <"$scratch/out.txt" >"$scratch/printed.txt"
  iconv -f UTF-8 -t UTF-8 "$scratch/printed.txt" >/dev/null || fail "$1: standard output is not UTF-8"
  cmp -s "$scratch/printed.txt" "$scratch/logfile-$1.txt" ||
    fail "$1: standard output is not the log: $(diff "$scratch/printed.txt" "$scratch/logfile-$1.txt" | head -n 4)"
  grep -q 'Кино' "$scratch/out.txt" || fail "$1: standard output lost the Cyrillic names"
  grep -q 'Кино' "$scratch/logfile-$1.txt" || fail "$1: the log lost the Cyrillic names"
}

# The log of the engine with the window's converter, driven without a window.
"$WINE" "$pf$(basename "$driver")" "$(winpath "$in")" "$(winpath "$out")" </dev/null \
  >"$scratch/driver.txt" 2>&1 || { fail "the driver's run failed"; cat "$scratch/driver.txt"; }
keep_log driver

# One job, then eight: the same MP3s, copies and log, and the driver's log.
for jobs in 1 8; do
  reset_output
  rm -f "${pf}logfile.txt"
  run_sync --jobs "$jobs" "$(winpath "$in")" "$(winpath "$out")"
  [ "$status" -eq 0 ] || { fail "--jobs $jobs ended with $status"; cat "$scratch/err.txt"; }
  keep_log "jobs-$jobs"
  cp "$scratch/logfile-jobs-$jobs.txt" "$scratch/logfile-1.txt"
  check_first_run
  check_printed_log "jobs-$jobs"
  [ -z "$(leftovers "$out")" ] || fail "--jobs $jobs left $(leftovers "$out")"
  cmp -s "$scratch/logfile-jobs-$jobs.txt" "$scratch/logfile-driver.txt" ||
    fail "the log of --jobs $jobs differs from the driver's: $(diff "$scratch/logfile-jobs-$jobs.txt" "$scratch/logfile-driver.txt" | head -n 6)"
done
# A second run with eight jobs finds nothing to do.
run_sync --jobs 8 "$(winpath "$in")" "$(winpath "$out")"
[ "$status" -eq 0 ] || fail "the second run ended with $status"
keep_log 2
check_second_run

# A dry run over the stale output: it shows the first run's removals,
# deletions and transfers, changes nothing and writes no log.
reset_output
before=$(output_listing)
rm -f "${pf}logfile.txt"
run_sync --dry-run "$(winpath "$in")" "$(winpath "$out")"
[ "$status" -eq 0 ] || { fail "--dry-run ended with $status"; cat "$scratch/err.txt"; }
[ "$(output_listing)" = "$before" ] || fail "--dry-run changed the output tree"
[ ! -e "${pf}logfile.txt" ] || fail "--dry-run wrote a log"
tr -d '\r' <"$scratch/out.txt" >"$scratch/dry.txt"
cmp -s "$scratch/dry.txt" "$scratch/logfile-driver.txt" ||
  fail "--dry-run did not show the run's lines: $(diff "$scratch/dry.txt" "$scratch/logfile-driver.txt" | head -n 4)"

# The empty-input question: refused without --yes, nothing removed; with
# --yes the output is emptied.
empty="$scratch/Пусто/"
mkdir -p "$empty"
run_sync "$(winpath "$empty")" "$(winpath "$out")"
[ "$status" -eq 2 ] || fail "an empty input without --yes ended with $status, not 2"
grep -q -- '--yes' "$scratch/err.txt" || fail "the refusal does not name --yes: $(cat "$scratch/err.txt")"
[ "$(output_listing)" = "$before" ] || fail "the refused run changed the output tree"
run_sync --yes "$(winpath "$empty")" "$(winpath "$out")"
[ "$status" -eq 0 ] || fail "an empty input with --yes ended with $status"
# What stays is the mark that the output is a mirror.
[ "$(find "$out" -mindepth 1 -printf "%P\n")" = ".korvane-mirror" ] || fail "--yes left the output: $(find "$out" -mindepth 1 | head -n 3)"

# Bad usage ends with 2, says why and changes nothing.
reset_output
bad_usage() {
  local label=$1
  shift
  run_sync "$@"
  [ "$status" -eq 2 ] || fail "$label: ended with $status, not 2: $(head -c 300 "$scratch/err.txt")"
  [ -s "$scratch/err.txt" ] || fail "$label: no message"
  [ "$(output_listing)" = "$before" ] || fail "$label: changed the output tree"
}
i=$(winpath "$in") o=$(winpath "$out")
bad_usage "no folders"
bad_usage "one folder" "$i"
bad_usage "three folders" "$i" "$o" "$o"
bad_usage "no jobs" --jobs 0 "$i" "$o"
bad_usage "jobs not a number" --jobs many "$i" "$o"
bad_usage "unknown option" --fast "$i" "$o"
bad_usage "log inside the output" --log "${o}x.txt" "$i" "$o"
bad_usage "log inside the output, named in capitals" --log "$(echo "$o" | tr a-z A-Z)x.txt" "$i" "$o"
# A log in the input would write over a track, or become an input file.
collection=$(cd "$in" && find . -type f -exec md5sum {} + | sort)
bad_usage "log inside the input" --log "${i}x.txt" "$i" "$o"
bad_usage "log inside the input, in a new folder" --log "${i}New\\x.txt" "$i" "$o"
bad_usage "log inside the input, named in capitals" --log "$(echo "$i" | tr a-z A-Z)x.txt" "$i" "$o"
first_track=$(cd "$in" && find . -name '*.flac' | head -n 1)
bad_usage "log over a track" --log "$(winpath "$in${first_track#./}")" "$i" "$o"
[ "$(cd "$in" && find . -type f -exec md5sum {} + | sort)" = "$collection" ] ||
  fail "a refused log changed the collection"
bad_usage "log is a folder" --log "$(winpath "$scratch")" "$i" "$o"
grep -qF "The run log is a folder: " "$scratch/err.txt" || fail "the folder refusal does not say so: $(cat "$scratch/err.txt")"
bad_usage "missing input" "$(winpath "$scratch/missing/")" "$o"
bad_usage "input inside the output" "${o}Gone" "$o"
bad_usage "input is a file" "$(winpath "$in${first_track#./}")" "$o"
grep -qF "Input folder is not a folder: " "$scratch/err.txt" || fail "a file as input: $(cat "$scratch/err.txt")"
run_sync --jobs 0 "$i" "$o"
[ "$(tr -d '\r' <"$scratch/err.txt")" = '--jobs must be a whole number of at least 1: "0"' ] || fail "--jobs 0 says $(cat "$scratch/err.txt")"
# The null device takes a log as it is.
run_sync --log NUL --jobs 2 "$i" "$o"
[ "$status" -eq 0 ] || fail "--log NUL ended with $status: $(cat "$scratch/err.txt")"

# A failing track among parallel ones: the others are converted, the run
# ends with 1, and the log names it.
tone "$scratch/tone3.wav" 3
fails="$scratch/Fails/" fails_out="$scratch/Fails out/"
mkdir -p "$fails" "$fails_out"
for i in 1 2 3 4 5 6; do flac --silent -o "${fails}Track $i.flac" "$scratch/tone3.wav"; done
echo "not audio" >"${fails}Track 4.flac"
run_sync --jobs 8 --log "$(winpath "$scratch/fails.log")" "$(winpath "$fails")" "$(winpath "$fails_out")"
[ "$status" -eq 1 ] || fail "a failing track ended the run with $status, not 1"
grep -aqF "Failed to convert: $(winpath "$fails")Track 4.flac" "$scratch/fails.log" ||
  fail "the log does not name the failing track: $(grep -a Failed "$scratch/fails.log")"
for i in 1 2 3 5 6; do
  [ "$(samples "${fails_out}Track $i.mp3" 2>/dev/null)" = "$(samples "${fails}Track $i.flac")" ] ||
    fail "Track $i.mp3 is not the whole of its source"
done
[ ! -e "${fails_out}Track 4.mp3" ] || fail "the failing track left an MP3"
[ -z "$(leftovers "$fails_out")" ] || fail "the failing run left $(leftovers "$fails_out")"

# The formats beyond the window's: without --formats all the run takes the
# FLAC track alone and says what it left out; with it each is converted by
# APE\MAC.exe and its ffmpeg.exe into an MP3 of its source's length.
others="$scratch/Others/" others_out="$scratch/Others out/"
mkdir -p "$others" "$others_out"
flac --silent -o "${others}f.flac" "$scratch/tone3.wav"
for made in "alac.m4a:-c:a alac" "aac.m4a:-c:a aac" "pack.wv:-c:a wavpack" \
  "plain.wav:-c:a pcm_s16le" "apple.aiff:-c:a pcm_s16be" "voice.opus:-c:a libopus"; do
  read -ra codec <<<"${made#*:}"
  ffmpeg -v error -nostdin -i "$scratch/tone3.wav" "${codec[@]}" "$others${made%%:*}" ||
    fail "ffmpeg could not make ${made%%:*}"
done
run_sync --log "$(winpath "$scratch/others.log")" "$(winpath "$others")" "$(winpath "$others_out")"
[ "$status" -eq 0 ] || fail "the run without --formats all ended with $status: $(cat "$scratch/err.txt")"
[ "$(find "$others_out" -name '*.mp3' -printf '%f\n')" = f.mp3 ] ||
  fail "the run without --formats all made $(find "$others_out" -name '*.mp3' -printf '%f ')"
grep -aq "^Not converted (other formats): 6 files, such as $(winpath "$others" | sed 's/\\/\\\\/g')" "$scratch/err.txt" ||
  fail "the run without --formats all did not say what it left: $(cat "$scratch/err.txt")"
run_sync --formats all --jobs 4 --log "$(winpath "$scratch/others.log")" \
  "$(winpath "$others")" "$(winpath "$others_out")"
[ "$status" -eq 0 ] || fail "the run with --formats all ended with $status: $(cat "$scratch/err.txt")"
for source in "$others"*; do
  mp3="$others_out$(basename "${source%.*}").mp3"
  length=$(samples "$mp3" 2>/dev/null)
  expected=$(samples "$source")
  # A lossy codec's own delay and padding may come through: 50 ms.
  [ -n "$length" ] && [ $((length > expected ? length - expected : expected - length)) -le 2205 ] ||
    fail "$(basename "$mp3") decodes to ${length:-nothing} samples, its source to $expected"
done
[ -z "$(leftovers "$others_out")" ] || fail "the run with --formats all left $(leftovers "$others_out")"

# An interrupt while eight conversions run: the tools stop, no MP3 is
# half-written, nothing temporary stays, the log is whole and names exactly
# the MP3s that exist, and the status is 130 as on Linux.
tone "$scratch/long.wav" 30
long="$scratch/Long/" long_out="$scratch/Long out/"
mkdir -p "$long" "$long_out"
for i in $(seq 10 25); do flac --silent -o "${long}$i.flac" "$scratch/long.wav"; done
"$WINE" "${pf}korvane-sync.exe" --jobs 8 --log "$(winpath "$scratch/long.log")" \
  "$(winpath "$long")" "$(winpath "$long_out")" </dev/null >"$scratch/out.txt" 2>"$scratch/err.txt" &
program=$!
# Once one MP3 is in place and other conversions are on their way.
tries=0
until [ -n "$(find "$long_out" -name '*.mp3' -print -quit)" ] &&
  [ -n "$(find "$long_out" -name '.korvane-*' -print -quit)" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 1200 ] || ! kill -0 "$program" 2>/dev/null; then
    fail "no conversion was seen in progress"
    break
  fi
  sleep 0.05
done
# A second run over the same output meanwhile is refused before it reads or
# writes anything (the first one's temporary files stay its own).
"$WINE" "${pf}korvane-sync.exe" --log "$(winpath "$scratch/second.log")" \
  "$(winpath "$long")" "$(winpath "$long_out")" </dev/null >"$scratch/second.out" 2>"$scratch/second.err"
second=$?
[ "$second" -eq 3 ] || fail "a second run over the same output ended with $second, not 3: $(cat "$scratch/second.err")"
grep -qF "Another run is using the output folder: $(winpath "$long_out")" "$scratch/second.err" ||
  fail "the second run does not say why: $(cat "$scratch/second.err")"
[ ! -e "$scratch/second.log" ] || fail "the refused run wrote a log"
kill -INT "$program"
wait "$program"
status=$?
[ "$status" -eq 130 ] || fail "the interrupted run ended with $status, not 130: $(cat "$scratch/err.txt")"
grep -q Interrupted "$scratch/err.txt" || fail "the interrupted run did not say so: $(cat "$scratch/err.txt")"
[ -z "$(leftovers "$long_out")" ] || fail "the interrupted run left $(leftovers "$long_out")"
tail -c 2 "$scratch/long.log" | od -An -c | grep -q '\\r  *\\n' || fail "the log ends in the middle of a line"
logged=$(tr -d '\r' <"$scratch/long.log" | sed -n 's/^Transfering: .* to .*\\\([0-9]*\.mp3\)$/\1/p' | sort)
present=$(find "$long_out" -name '*.mp3' -printf '%f\n' | sort)
[ "$logged" = "$present" ] || fail "the log names $(echo $logged), the output holds $(echo $present)"
[ "$(echo "$present" | grep -c .)" -lt 16 ] || fail "the run ended before the interrupt"
for mp3 in $present; do
  [ "$(samples "$long_out$mp3")" = "$(samples "$scratch/long.wav")" ] || fail "$mp3 is not whole"
done
# No tool of the run goes on (Wine shows a tool's command line to ps).
tries=0
while pgrep -f "$(basename "$scratch").Long" >/dev/null && [ "$tries" -lt 100 ]; do
  tries=$((tries + 1))
  sleep 0.1
done
! pgrep -af "$(basename "$scratch").Long" || fail "tools of the interrupted run still run"

finish "korvane-sync.exe mirrored $transfers tracks with 1 and 8 jobs under Wine with the driver's log; a failing track, an interrupt (with $(echo "$present" | grep -c .) of 16 MP3s in place), a dry run, the empty-input refusal and bad usage behaved"
