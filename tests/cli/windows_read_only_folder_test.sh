#!/usr/bin/env bash
# The Windows programs under Wine in a program folder that the prefix's user
# cannot write (as under Program Files): korvane-sync.exe writes its log
# into %LOCALAPPDATA%\Korvane\, and Korvane.exe's first start and close
# leave setup.ini in %APPDATA%\Korvane\; the program folder stays as it was.
# Wine maps a folder's write permission onto what the user may do there: a
# folder's read-only attribute it does not keep (nor does Windows heed it),
# and root may write any folder. So as root the programs run as the user
# nobody, with a Wine prefix of that user's own; as another user, the
# folder's write permission is taken away.
# usage: windows_read_only_folder_test.sh PROGRAM_FOLDER   (WINE set)
set -uo pipefail
programs=$1
: "${WINE:?WINE names the wine program}"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
skip() {
  echo "SKIP: $*"
  exit 77
}
for file in korvane-sync.exe Korvane.exe; do
  [ -f "$programs/$file" ] || skip "$programs/$file is not built"
done
for program in Xvfb xdotool ffmpeg lame; do
  command -v "$program" >/dev/null || skip "$program is not installed (scripts/deps.sh installs it)"
done

scratch=$(mktemp -d -t korvane-windows-read-only.XXXXXX)
chmod 755 "$scratch"
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null ||
    skip "root may write any folder, and setpriv (util-linux) is missing to run as another user"
  uid=$(id -u nobody 2>/dev/null) && gid=$(id -g nobody) ||
    skip "root may write any folder, and there is no user nobody"
  user=nobody
  as_user() { setpriv --reuid="$uid" --regid="$gid" --clear-groups "$@"; }
  give() { chown -R "$uid:$gid" "$@"; }
else
  user=$(id -un)
  as_user() { "$@"; }
  give() { :; }
fi
home=$scratch/home
prefix=$home/prefix
mkdir -p "$home" && give "$home"
wine_as_user() {
  as_user env -i PATH="$PATH" HOME="$home" USER="$user" LC_ALL=C.UTF-8 WINEPREFIX="$prefix" \
    WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" ${DISPLAY:+DISPLAY=$DISPLAY} "$WINE" "$@"
}
cleanup() {
  as_user env HOME="$home" WINEPREFIX="$prefix" wineserver -k 2>/dev/null
  [ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null
  chmod -R u+w "$scratch" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

pf=$scratch/Program\ Files/Korvane
mkdir -p "$pf"
cp "$programs/korvane-sync.exe" "$programs/Korvane.exe" "$pf/"
[ "$(id -u)" -eq 0 ] || chmod -R a-w "$pf"
listing() { find "$pf" -printf '%p %M %U %s %T@\n' | sort; }
before=$(listing)
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# A display of the test's own, there before Wine's first program: Wine's
# desktop takes the display that its first program found.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" </dev/null \
  >"$scratch/xvfb.txt" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n 1 "$scratch/display")

# The prefix of the user, made as it is on a first start.
wine_as_user wineboot -i </dev/null >"$scratch/wineboot.txt" 2>&1 || fail "wineboot: $(cat "$scratch/wineboot.txt")"
appdata=$prefix/drive_c/users/$user/AppData
[ -d "$appdata/Roaming" ] && [ -d "$appdata/Local" ] || skip "the new prefix has no $appdata/Roaming and Local"

# korvane-sync.exe copies a tree of MP3s (no tool needed).
in=$scratch/in out=$scratch/out
mkdir -p "$in/Album" "$out"
ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=1" -ac 2 -ar 44100 \
  -fflags +bitexact -flags:a +bitexact "$scratch/tone.wav" &&
  lame --quiet "$scratch/tone.wav" "$in/Album/01.mp3" || fail "no MP3 was made"
give "$out"
wine_as_user "$pf/korvane-sync.exe" "$(winpath "$in")" "$(winpath "$out")" </dev/null \
  >"$scratch/sync.txt" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "korvane-sync.exe ended with $status: $(cat "$scratch/sync.txt")"
cmp -s "$in/Album/01.mp3" "$out/Album/01.mp3" || fail "korvane-sync.exe did not copy the MP3"
log=$appdata/Local/Korvane/logfile.txt
[ -f "$log" ] || fail "no logfile.txt in %LOCALAPPDATA%\\Korvane\\: $(find "$appdata" -name logfile.txt)"
grep -q '01.mp3' "$log" 2>/dev/null || fail "the log names no track"

# Korvane.exe: the first start's box, then Alt+F4.
# The visible X window named exactly $1 and $2 wide, within 60 s.
window() {
  local w
  for _ in $(seq 600); do
    for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      [ "$(xdotool getwindowgeometry "$w" | grep -o 'Geometry: [0-9]*' | cut -d' ' -f2)" = "$2" ] &&
        echo "$w" && return 0
    done
    sleep 0.1
  done
  return 1
}
wine_as_user "$pf/Korvane.exe" </dev/null >"$scratch/window.txt" 2>&1 &
program=$!
# Both the box and the window have the application title as caption; the
# box comes first, before the window shows, and is narrower.
box=
for _ in $(seq 600); do
  box=$(xdotool search --onlyvisible --name '^Korvane$' 2>/dev/null | head -n 1)
  [ -n "$box" ] && break
  sleep 0.1
done
if [ -n "$box" ] && [ "$(xdotool getwindowgeometry "$box" | grep -o 'Geometry: [0-9]*')" != "Geometry: 528" ]; then
  xdotool windowfocus --sync "$box" key Return
  if main=$(window Korvane 528); then
    sleep 1
    xdotool windowfocus --sync "$main" key alt+F4
  else
    fail "the window did not show after the first start's box"
  fi
else
  fail "Korvane.exe showed no box at its first start"
fi
for _ in $(seq 300); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program" 2>/dev/null; then
  fail "Korvane.exe did not end after Alt+F4"
  kill "$program"
fi
printf "[Velmor's Korvane Synchronizer]\r\nInDir=\r\nOutDir=\r\n" >"$scratch/first.ini"
cmp -s "$appdata/Roaming/Korvane/setup.ini" "$scratch/first.ini" ||
  fail "no setup.ini of the first start in %APPDATA%\\Korvane\\: $(find "$appdata" -name setup.ini)"

[ "$(listing)" = "$before" ] || fail "the program folder changed: $(diff <(echo "$before") <(listing))"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "in a folder that $user cannot write, the log went to %LOCALAPPDATA%\\Korvane\\ and setup.ini to %APPDATA%\\Korvane\\"
