#!/usr/bin/env bash
# korvane-sync in a program folder that it cannot write, with the real tools
# linked beside it: its log goes to the XDG folder of the user who runs it
# (the variable's, or its default below HOME), made for that user alone, and
# the program folder stays as it was. One job, as the window converts: even
# so the FLAC and Ogg tracks go through a pipe, and no folder for Temp.wav
# (the window's) is made. As root the program runs as the user nobody (root
# may write any folder); as any other user, the folder's write permission
# is taken away.
# usage: read_only_folder_test.sh KORVANE_SYNC APE_ADAPTER
set -uo pipefail
sync=$1 adapter=$2

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
skip() {
  echo "SKIP: $*"
  exit 77
}
for program in flac oggenc oggdec lame ffmpeg; do
  command -v "$program" >/dev/null || skip "$program is not installed (scripts/deps.sh installs it)"
done

scratch=$(mktemp -d -t korvane-read-only.XXXXXX)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"

if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null ||
    skip "root may write any folder, and setpriv (util-linux) is missing to run as another user"
  uid=$(id -u nobody 2>/dev/null) && gid=$(id -g nobody) || skip "root may write any folder, and there is no user nobody"
  as_user() { setpriv --reuid="$uid" --regid="$gid" --clear-groups "$@"; }
  give() { chown -R "$uid:$gid" "$@"; }
else
  as_user() { "$@"; }
  give() { :; }
fi

pf=$scratch/prog
mkdir -p "$pf/FLAC" "$pf/OGG" "$pf/Lame" "$pf/APE"
cp "$sync" "$pf/korvane-sync"
ln -s "$(command -v flac)" "$pf/FLAC/flac"
ln -s "$(command -v oggdec)" "$pf/OGG/oggdec"
ln -s "$(command -v lame)" "$pf/Lame/lame"
cp "$adapter" "$pf/APE/mac"
[ "$(id -u)" -eq 0 ] || chmod -R a-w "$pf"

in=$scratch/in out=$scratch/out home=$scratch/home
mkdir -p "$in/Album" "$out" "$home"
ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=2" -ac 2 -ar 44100 \
  -fflags +bitexact -flags:a +bitexact "$scratch/tone.wav" || fail "ffmpeg made no tone"
flac --silent -o "$in/Album/01 One.flac" "$scratch/tone.wav" || fail "flac made no track"
oggenc --quiet -o "$in/Album/02 Two.ogg" "$scratch/tone.wav" || fail "oggenc made no track"
lame --quiet "$scratch/tone.wav" "$in/Album/03 Three.mp3" || fail "lame made no track"
give "$out" "$home"
listing() { find "$pf" -printf '%p %M %U %s %T@ %l\n' | sort; }
before=$(listing)

# The ASan build's settings reach the program; nothing else of this
# environment does.
run() {
  local sanitizers=()
  for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    [ -z "${!name:-}" ] || sanitizers+=("$name=${!name}")
  done
  as_user env -i PATH="$PATH" LC_ALL=C.UTF-8 "${sanitizers[@]}" "$@" "$pf/korvane-sync" --jobs 1 \
    "$in" "$out" >"$scratch/stdout.txt" 2>"$scratch/stderr.txt"
}

# check WHAT LOG_FOLDER TEMP_FOLDER STATUS: the run's outcome and where its files went.
check() {
  local what=$1 log=$2 temp=$3 status=$4
  [ "$status" -eq 0 ] || fail "$what: status $status: $(cat "$scratch/stderr.txt")"
  for mp3 in "01 One" "02 Two"; do
    [ -s "$out/Album/$mp3.mp3" ] || fail "$what: $mp3 was not converted"
  done
  cmp -s "$in/Album/03 Three.mp3" "$out/Album/03 Three.mp3" || fail "$what: the MP3 was not copied"
  [ -f "$log/logfile.txt" ] || fail "$what: no logfile.txt in $log"
  cmp -s <(tr -d '\r' <"$log/logfile.txt") "$scratch/stdout.txt" ||
    fail "$what: the log in $log is not what was printed"
  [ ! -e "$temp" ] || fail "$what: the window's folder of Temp.wav, $temp, was made"
  [ "$(stat -c %a "$log")" = 700 ] || fail "$what: $log has mode $(stat -c %a "$log"), not 700"
  [ -z "$(find "$scratch" -name Temp.wav)" ] || fail "$what: a Temp.wav was written"
  [ "$(listing)" = "$before" ] ||
    fail "$what: the program folder changed: $(diff <(echo "$before") <(listing))"
  rm -rf "${out:?}/Album"
}

run HOME="$home" XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/run" XDG_CACHE_HOME="$home/c"
check "XDG variables set" "$home/state/korvane" "$home/run/korvane" $?
[ ! -e "$home/c/korvane" ] || fail "the cache folder was made though there is a runtime folder"

run HOME="$home"
check "XDG variables unset" "$home/.local/state/korvane" "$home/.cache/korvane" $?
[ ! -e "$home/.config" ] || fail "korvane-sync, which has no settings, made $home/.config"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "korvane-sync in a folder it cannot write logged into the XDG folders, with and without the variables"
