#!/usr/bin/env bash
# Korvane.exe from the unpacked zip, driven through its window under Wine on
# the window tests' desktop: setup.ini names the two roots, a click on Start
# runs the synchronisation with the zip's tools, Escape declines to open the
# log, Alt+F4 closes the window. The same tree and checks as the end-to-end
# test: complete MP3s, unchanged copies, and nothing to do on the next run.
# usage: window_test.sh ZIP GUI_SESSION_STATE TEST_DATA
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zip=$1 state=$2 test_data=$3
export WINE=${WINE:-wine} WINEPREFIX=$state/prefix
. "$here/common.sh"

[ -f "$state/display" ] || skip "no desktop session in $state (the gui fixture starts it)"
need ffmpeg flac oggenc lame unzip xdotool iconv
export DISPLAY
DISPLAY=$(cat "$state/display")
unpack_zip "$zip" "$test_data" Korvane.exe
# setup.ini is in the ANSI code page (1252 here): the roots keep to it, the
# names below them need not.
in="$scratch/Musique é/"
out="$scratch/MP3 copie/"
. "$here/tree.sh"
make_tree
printf "[Velmor's Korvane Synchronizer]\r\nInDir=%s\\\\\r\nOutDir=%s\\\\\r\n" \
  "$(winpath "${in%/}")" "$(winpath "${out%/}")" | iconv -f UTF-8 -t CP1252 >"${pf}setup.ini"

# The X window whose name is exactly $1, waiting up to $2 seconds.
window() {
  local id tries=0
  until id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) && [ -n "$id" ]; do
    tries=$((tries + 1))
    [ "$tries" -le $(($2 * 10)) ] || return 1
    sleep 0.1
  done
  echo "$id"
}

run() {
  "$WINE" "${pf}Korvane.exe" </dev/null >"$scratch/korvane.log" 2>&1 &
  local program=$! main box
  if ! main=$(window Korvane 60); then
    fail "run $1: the main window did not show"
    kill "$program"
    finish ""
  fi
  # Start: client rectangle 445,584 75x25 (the client area is the X window).
  xdotool mousemove --window "$main" 482 596 click 1
  if box=$(window Confirm 300); then
    xdotool windowfocus --sync "$box" key Escape
  else
    fail "run $1: the question at the end of the run did not come"
  fi
  sleep 1
  xdotool windowfocus --sync "$main" key alt+F4
  local tries=0
  while kill -0 "$program" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ]; then
      fail "run $1: Korvane.exe did not end after Alt+F4"
      kill "$program"
      break
    fi
    sleep 0.1
  done
  keep_log "$1"
}

run 1
check_first_run
run 2
check_second_run

finish "Korvane.exe converted and copied $transfers tracks through its window; the second run did nothing"
