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

need ffmpeg flac oggenc lame unzip
unpack_zip "$zip" "$test_data" Korvane.exe
cp "$driver" "$pf"
in="$scratch/Музыка in/"
out="$scratch/MP3 mirror ✓/"

. "$here/tree.sh"
make_tree

run() {
  "$WINE" "$pf$(basename "$driver")" "$(winpath "$in")" "$(winpath "$out")" </dev/null \
    >"$scratch/run.log" 2>&1
  local status=$?
  [ "$status" -eq 0 ] || { fail "run $1 ended with $status"; cat "$scratch/run.log"; }
  keep_log "$1"
}

run 1
check_first_run
run 2
check_second_run

finish "$transfers tracks converted or copied under Wine with the zip's tools; the second run did nothing"
