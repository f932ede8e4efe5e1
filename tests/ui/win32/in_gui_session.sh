#!/bin/sh
# Runs a Windows program under Wine on the desktop of the window tests
# (gui_session.sh), or without a display when no session runs, as when
# CTest lists a test program's tests.
#   in_gui_session.sh STATE_FOLDER PROGRAM [ARGUMENTS...]
set -eu
state=$1
shift
mkdir -p "$state"
export WINEPREFIX="$state/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -f "$state/display" ] && kill -0 "$(cat "$state/xvfb.pid" 2>/dev/null)" 2>/dev/null; then
  DISPLAY=$(cat "$state/display")
  export DISPLAY
else
  unset DISPLAY
fi
exec wine "$@"
