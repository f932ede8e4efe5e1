#!/usr/bin/env bash
# The Windows installer under Wine, in a Wine prefix and on a virtual X
# display of its own: a silent install with a desktop shortcut and the PATH
# entry (the files are the zip's, the Uninstall key and the shortcuts are
# made); Korvane.exe started from the Start menu's shortcut, reading and
# saving its setup.ini in %APPDATA%\Korvane; an upgrade over it while it
# runs (it is asked to close, and saves its settings; setup.ini, the
# shortcuts and the PATH entry stay); an uninstall that leaves nothing of the
# program (files, shortcuts, Uninstall key, PATH entry) and keeps the
# settings. Then an install elsewhere (/D=), whose korvane-sync.exe keeps its
# log in %LOCALAPPDATA%\Korvane, over a PATH too long to change, which stays
# as it is, and an uninstall that removes the settings too (/REMOVESETTINGS).
# Last, an install through the setup's pages, as a user clicks through them,
# that starts Korvane.exe from its last page.
# The installer and the uninstaller carry Korvane.exe's icon.
# usage: installer_test.sh SETUP_EXE ZIP VERSION WINDRES   (WINE set)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
setup=$1 zip=$2 version=$3 windres=$4
export WINE=${WINE:-wine} WINEPREFIX=${WINEPREFIX:-unset}
. "$here/common.sh"

[ -f "$setup" ] || skip "$setup is missing (cmake --build --preset windows builds it with makensis)"
[ -f "$zip" ] || skip "$zip is missing"
need Xvfb xdotool unzip strings iconv

# A prefix of its own, below a home folder of its own: Wine links the
# prefix's Desktop to the home's, which must not be a real user's.
export HOME=$scratch/home WINEPREFIX=$scratch/prefix
# Wine's own menu entries for Linux desktops are not the installer's.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
mkdir -p "$HOME"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" \
  </dev/null >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
trap '"${WINESERVER:-wineserver}" -k 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
tries=0
until [ -s "$scratch/display" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 200 ] || { echo "FAIL: Xvfb did not start"; exit 1; }
  sleep 0.05
done
DISPLAY=":$(head -n 1 "$scratch/display")"
export DISPLAY
wineboot -i </dev/null >/dev/null 2>&1
# Until every program of the prefix has ended and the registry is saved; a
# program left running (a window nobody closed) is a failure, and is ended.
settle() {
  timeout 90 wineserver -w && return
  fail "a program of the prefix still ran after 90 s: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' ' ')"
  wineserver -k
  wineserver -w
}
settle

user=$(id -un)
drive_c=$WINEPREFIX/drive_c
local_win="C:\\users\\$user\\AppData\\Local"
roaming=$drive_c/users/$user/AppData/Roaming
local=$drive_c/users/$user/AppData/Local
installed=$local/Programs/Korvane
installed_win="$local_win\\Programs\\Korvane"
start_menu="$roaming/Microsoft/Windows/Start Menu/Programs/Korvane.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane'

# The data of a registry value, or nothing (status 1) when it is not there.
# reg writes the OEM code page (437 in a fresh prefix).
reg_value() {
  "$WINE" reg query "$1" /v "$2" 2>/dev/null | iconv -f CP437 -t UTF-8 | tr -d '\r' |
    awk -v n="$2" 'tolower($1) == tolower(n) && NF >= 2 {
      sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]*/, ""); print; found = 1 } END { exit !found }'
}
reg_key_exists() { "$WINE" reg query "$1" >/dev/null 2>&1; }

# The X window named exactly $1, waiting up to $2 seconds.
window() {
  local id tries=0
  until id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) && [ -n "$id" ]; do
    tries=$((tries + 1))
    [ "$tries" -le $(($2 * 10)) ] || return 1
    sleep 0.1
  done
  echo "$id"
}
# Waits up to $2 seconds until no window is named exactly $1.
no_window() {
  local tries=0
  while xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -le $(($2 * 10)) ] || return 1
    sleep 0.1
  done
}

# The files of the zip's top folder, relative to it, sorted.
unzip -q "$zip" -d "$scratch/zip"
zip_top=$scratch/zip/$(basename "$zip" .zip)
zip_files=$(cd "$zip_top" && find . -type f -printf '%P\n' | LC_ALL=C sort)

# The images of a program's icons (RT_ICON resources), one checksum each,
# sorted.
icon_images() {
  "$windres" -J coff -O rc -i "$1" 2>/dev/null |
    awk '/^[0-9]+ 3 / { icon = 1; text = ""; next }
         icon && /^END/ { print text; icon = 0; next }
         icon { text = text $0 }' | while IFS= read -r image; do md5sum <<<"$image"; done | sort
}
program_icons=$(icon_images "$zip_top/Korvane.exe")
[ -n "$program_icons" ] || fail "Korvane.exe has no icon"
[ "$(icon_images "$setup")" = "$program_icons" ] || fail "the installer's icon is not Korvane.exe's"

# The installed folder holds exactly the zip's files, each the same, and the
# uninstaller.
check_files() {  # FOLDER WHEN
  local listed
  listed=$(cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort)
  [ "$listed" = "$(printf '%s\nUninstall.exe' "$zip_files" | LC_ALL=C sort)" ] ||
    fail "$2: the installed files are not the zip's and Uninstall.exe: $(diff <(echo "$listed") <(echo "$zip_files") | head -n 5 | tr '\n' ' ')"
  local file
  while IFS= read -r file; do
    cmp -s "$zip_top/$file" "$1/$file" || fail "$2: $file differs from the zip's"
  done <<<"$zip_files"
}

# setup.ini as a user might have edited it (LF line ends, roots without the
# final backslash), and as Korvane saves what it read from it.
edited_ini() { printf "[Velmor's Korvane Synchronizer]\nInDir=C:\\\\%s\nOutDir=C:\\\\%s\n" "$1" "$2"; }
saved_ini() { printf "[Velmor's Korvane Synchronizer]\r\nInDir=C:\\\\%s\\\\\r\nOutDir=C:\\\\%s\\\\\r\n" "$1" "$2"; }

# Korvane.exe started as the Start menu entry starts it; fails unless its
# main window comes up (a missing setup.ini would show a box first).
start_from_menu() {
  "$WINE" start /unix "$start_menu" </dev/null >"$scratch/start.log" 2>&1
  window Korvane 60 >/dev/null || { fail "$1: Korvane's window did not come from the Start menu entry"; return 1; }
}

# ---- A silent install with both options, over a PATH of the user's own.
"$WINE" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d 'C:\Tools;D:\bin' /f >/dev/null 2>&1
"$WINE" "$setup" /S /DESKTOP=yes /PATH=yes </dev/null >"$scratch/setup.log" 2>&1
status=$?
settle
[ "$status" -eq 0 ] || fail "the silent install ended with status $status"
[ -f "$installed/Korvane.exe" ] || { fail "nothing installed in $installed"; finish ""; }
check_files "$installed" "install"
[ "$(icon_images "$installed/Uninstall.exe")" = "$program_icons" ] ||
  fail "the uninstaller's icon is not Korvane.exe's"

size_kb=$(cd "$zip_top" && find . -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%d", (s + 1023) / 1024 }')
declare -A expected=(
  [DisplayName]="Korvane"
  [DisplayVersion]="$version"
  [Publisher]="The Korvane developers"
  [DisplayIcon]="$installed_win\\Korvane.exe,0"
  [InstallLocation]="$installed_win"
  [UninstallString]="\"$installed_win\\Uninstall.exe\""
  [QuietUninstallString]="\"$installed_win\\Uninstall.exe\" /S"
  [EstimatedSize]=$(printf '0x%x' "$size_kb")
)
for name in "${!expected[@]}"; do
  value=$(reg_value "$uninstall_key" "$name") || { fail "the Uninstall key has no $name"; continue; }
  [ "$value" = "${expected[$name]}" ] || fail "the Uninstall key's $name is '$value', not '${expected[$name]}'"
done
path=$(reg_value 'HKCU\Environment' Path)
[ "$path" = "C:\\Tools;D:\\bin;$installed_win" ] || fail "the user's PATH after the install is '$path'"

desktop=$(find "$drive_c/users/$user/Desktop/" -maxdepth 1 -name Korvane.lnk)
for shortcut in "$start_menu" "$desktop"; do
  [ -n "$shortcut" ] && [ -f "$shortcut" ] || { fail "a shortcut is missing: '$shortcut'"; continue; }
  targets=$(strings -a "$shortcut"; strings -a -el "$shortcut")
  grep -qF "$installed_win\\Korvane.exe" <<<"$targets" ||
    fail "$(basename "$(dirname "$shortcut")")/Korvane.lnk does not lead to the installed Korvane.exe"
done

# ---- Korvane.exe from the Start menu entry, its setup.ini in %APPDATA%.
mkdir -p "$roaming/Korvane"
edited_ini In Out >"$roaming/Korvane/setup.ini"
if start_from_menu "first start"; then
  xdotool windowfocus --sync "$(window Korvane 5)" key alt+F4
  no_window Korvane 30 || fail "Korvane.exe did not close on Alt+F4"
fi
settle
[ "$(cat "$roaming/Korvane/setup.ini")" = "$(saved_ini In Out)" ] ||
  fail "the installed Korvane.exe did not read and save %APPDATA%\\Korvane\\setup.ini"
[ -d "$local/Korvane" ] || fail "the installed Korvane.exe made no %LOCALAPPDATA%\\Korvane"
[ ! -e "$installed/setup.ini" ] || fail "the installed Korvane.exe wrote setup.ini into its own folder"

# ---- An upgrade while Korvane runs: it is asked to close, and saves.
edited_ini Music Mirror >"$roaming/Korvane/setup.ini"
if start_from_menu "before the upgrade"; then
  started=$SECONDS
  "$WINE" "$setup" /S </dev/null >"$scratch/upgrade.log" 2>&1
  status=$?
  [ "$status" -eq 0 ] || fail "the upgrade ended with status $status"
  no_window Korvane 1 || fail "Korvane.exe still runs after the upgrade"
  echo "the upgrade over a running Korvane took $((SECONDS - started)) s"
fi
settle
[ "$(cat "$roaming/Korvane/setup.ini")" = "$(saved_ini Music Mirror)" ] ||
  fail "setup.ini after the upgrade is not the one Korvane saved as it closed"
check_files "$installed" "upgrade"
[ -f "$start_menu" ] && [ -f "$desktop" ] || fail "the upgrade lost a shortcut"
path=$(reg_value 'HKCU\Environment' Path)
[ "$path" = "C:\\Tools;D:\\bin;$installed_win" ] || fail "the user's PATH after the upgrade is '$path'"
[ "$(reg_value "$uninstall_key" DisplayVersion)" = "$version" ] || fail "the upgrade lost the Uninstall key"

# ---- The uninstall: nothing of the program stays, the settings do.
echo "log" >"$local/Korvane/logfile.txt"
"$WINE" "$installed_win\\Uninstall.exe" /S </dev/null >"$scratch/uninstall.log" 2>&1
status=$?
settle  # the uninstaller works from a copy of itself, which this waits for
[ "$status" -eq 0 ] || fail "the uninstall ended with status $status"
[ ! -e "$installed" ] || fail "the uninstall left $(cd "$local/Programs" && find Korvane | head -n 5 | tr '\n' ' ')"
[ ! -e "$start_menu" ] || fail "the uninstall left the Start menu entry"
[ ! -e "$desktop" ] || fail "the uninstall left the desktop shortcut"
! reg_key_exists "$uninstall_key" || fail "the uninstall left the Uninstall key"
path=$(reg_value 'HKCU\Environment' Path)
[ "$path" = 'C:\Tools;D:\bin' ] || fail "the user's PATH after the uninstall is '$path'"
[ "$(cat "$roaming/Korvane/setup.ini")" = "$(saved_ini Music Mirror)" ] ||
  fail "the uninstall did not keep setup.ini"
[ -f "$local/Korvane/logfile.txt" ] || fail "the uninstall did not keep the run log"
# Nothing else in the prefix is named after the program, on disk or in the
# registry, but the user's two folders.
left=$(find "$drive_c" -iname '*korvane*' ! -path "$roaming/Korvane" ! -path "$roaming/Korvane/*" \
  ! -path "$local/Korvane" ! -path "$local/Korvane/*")
[ -z "$left" ] || fail "the uninstall left: $left"
left=$(grep -ih korvane "$WINEPREFIX"/*.reg)
[ -z "$left" ] || fail "the uninstall left in the registry: $left"

# ---- Elsewhere (/D=), the settings going with the uninstall. (Wine quotes
# an argument with a blank, and /D= is taken unquoted only.)
elsewhere_win='C:\Apps\Korvane-ü'
elsewhere="$drive_c/Apps/Korvane-ü"
# A PATH longer than the installer's strings (1024 characters) is left as it
# is, never cut, though /PATH=yes asks for the entry.
long_path="C:\\Tools$(printf ';C:\\Long\\%04d' $(seq 1 110))"
"$WINE" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$long_path" /f >/dev/null 2>&1
[ "$(reg_value 'HKCU\Environment' Path)" = "$long_path" ] || fail "the long PATH could not be set"
"$WINE" "$setup" /S /PATH=yes "/D=$elsewhere_win" </dev/null >"$scratch/setup2.log" 2>&1
status=$?
settle
[ "$status" -eq 0 ] || fail "the install with /D= ended with status $status"
check_files "$elsewhere" "install with /D="
[ "$(reg_value "$uninstall_key" InstallLocation)" = "$elsewhere_win" ] ||
  fail "the Uninstall key does not name $elsewhere_win"
[ "$(reg_value 'HKCU\Environment' Path)" = "$long_path" ] ||
  fail "the install changed a PATH of ${#long_path} characters"
# A folder it may write, but the installer's: the log goes to the user's.
mkdir -p "$scratch/in" "$scratch/out"
rm -f "$local/Korvane/logfile.txt"
"$WINE" "$elsewhere_win\\korvane-sync.exe" "$(winpath "$scratch/in")" "$(winpath "$scratch/out")" \
  </dev/null >"$scratch/sync.log" 2>&1 || fail "korvane-sync.exe from $elsewhere_win failed: $(head -c 300 "$scratch/sync.log")"
[ -s "$local/Korvane/logfile.txt" ] || fail "korvane-sync.exe installed with /D= wrote no %LOCALAPPDATA%\\Korvane\\logfile.txt"
[ ! -e "$elsewhere/logfile.txt" ] || fail "korvane-sync.exe installed with /D= wrote its log beside itself"
"$WINE" "$elsewhere_win\\Uninstall.exe" /S /REMOVESETTINGS </dev/null >"$scratch/uninstall2.log" 2>&1
settle
[ ! -e "$elsewhere" ] || fail "the uninstall left $elsewhere"
[ ! -e "$roaming/Korvane" ] && [ ! -e "$local/Korvane" ] ||
  fail "/REMOVESETTINGS left %APPDATA%\\Korvane or %LOCALAPPDATA%\\Korvane"
! reg_key_exists "$uninstall_key" || fail "the second uninstall left the Uninstall key"
[ "$(reg_value 'HKCU\Environment' Path)" = "$long_path" ] ||
  fail "the uninstall changed a PATH of ${#long_path} characters"

# ---- With the pages, as a user clicks through them: Next on each (the
# first folder offered, the default components), Install, then Finish with
# "Run Korvane", which starts the installed copy on its settings.
mkdir -p "$roaming/Korvane"
edited_ini Paged Pages >"$roaming/Korvane/setup.ini"
"$WINE" "$setup" </dev/null >"$scratch/paged.log" 2>&1 &
setup_pid=$!
presses=0 deadline=$((SECONDS + 180))
while kill -0 "$setup_pid" 2>/dev/null && [ "$presses" -lt 15 ] && [ "$SECONDS" -lt "$deadline" ]; do
  if id=$(window "Korvane Setup.*" 20); then
    xdotool windowfocus --sync "$id" key Return 2>/dev/null
    presses=$((presses + 1))
    sleep 1.5
  fi
done
if kill -0 "$setup_pid" 2>/dev/null; then
  fail "the setup with its pages did not end after $presses presses of Return"
  kill "$setup_pid"
fi
wait "$setup_pid" || fail "the setup with its pages ended with status $?"
check_files "$installed" "install with the pages"
[ "$(reg_value "$uninstall_key" InstallLocation)" = "$installed_win" ] ||
  fail "the install with the pages did not register $installed_win"
if id=$(window Korvane 60); then
  xdotool windowfocus --sync "$id" key alt+F4
  no_window Korvane 30 || fail "Korvane.exe started by the setup did not close on Alt+F4"
else
  fail "Finish with \"Run Korvane\" did not start Korvane.exe (or it showed no window)"
fi
settle
[ "$(cat "$roaming/Korvane/setup.ini")" = "$(saved_ini Paged Pages)" ] ||
  fail "Korvane.exe started by the setup did not use %APPDATA%\\Korvane\\setup.ini"
echo "the setup took $presses presses of Return"

finish "installed, started from the Start menu, upgraded while running and uninstalled without a trace but the settings; also with /D= and /REMOVESETTINGS, and through the pages"
