#!/bin/sh
# The desktop of the Windows window tests: a virtual X display on a free
# display number and a wineserver for the tests' own Wine prefix, both kept
# for the whole test session (a CTest fixture starts and stops them).
#   gui_session.sh start|stop STATE_FOLDER
# STATE_FOLDER holds the prefix, the display's name (file "display") and the
# X server's process id while the session lasts.
set -eu
action=$1
state=$2
export WINEPREFIX="$state/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

stop() {
  if [ -f "$state/display" ]; then
    DISPLAY=$(cat "$state/display") wineserver -k 2>/dev/null || true
  else
    wineserver -k 2>/dev/null || true
  fi
  wineserver -w 2>/dev/null || true
  if [ -f "$state/xvfb.pid" ]; then
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
  fi
  rm -f "$state/display" "$state/xvfb.pid" "$state/display.fd"
}

case "$action" in
start)
  mkdir -p "$state"
  stop  # what a session that was cut short left behind
  # The server writes its display number once it accepts clients. Its
  # output must not hold CTest's pipe open.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$state/display.fd" \
    </dev/null >"$state/xvfb.log" 2>&1 &
  echo $! >"$state/xvfb.pid"
  tries=0
  until [ -s "$state/display.fd" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ]; then
      echo "Xvfb did not start (see $state/xvfb.log)" >&2
      exit 1
    fi
    sleep 0.05
  done
  echo ":$(head -n 1 "$state/display.fd")" >"$state/display"
  export DISPLAY="$(cat "$state/display")"
  mkdir -p "$WINEPREFIX"  # the server needs the folder; wineboot fills it
  wineserver -p </dev/null >/dev/null 2>&1
  # Makes the prefix on the first run and waits until programs can start.
  wineboot -u </dev/null >/dev/null 2>&1
  # Wine's own Tahoma (package fonts-wine), where the window's font would
  # otherwise fall back to another face.
  for font in /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf; do
    if [ -f "$font" ]; then cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/"; fi
  done
  ;;
stop)
  stop
  ;;
*)
  echo "usage: gui_session.sh start|stop STATE_FOLDER" >&2
  exit 2
  ;;
esac
