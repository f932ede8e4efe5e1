#!/usr/bin/env bash
# The Debian package as users get it. Its contents, control fields and
# documents; lintian; the menu and AppStream entries. Then it is installed
# (dpkg -i where the tests run as root and no korvane package is installed
# already, else unpacked with dpkg-deb -x into a folder of its own) and used
# as an ordinary user would (as root: the user nobody), with a scratch HOME:
# korvane-sync mirrors a small tree with the real tools, its log in the XDG
# folders; the window's first start and close leave setup.ini in
# ~/.config/korvane/. Last, dpkg -r leaves nothing behind.
# usage: package_test.sh PACKAGE_FOLDER VERSION
set -uo pipefail
folder=$1 version=$2
here=$(cd "$(dirname "$0")" && pwd)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
skip() {
  echo "SKIP: $*"
  exit 77
}
note() { echo "-- $*"; }
for program in dpkg-deb ffmpeg ffprobe flac oggenc lame; do
  command -v "$program" >/dev/null || skip "$program is not installed (scripts/deps.sh installs it)"
done
export LC_ALL=C.UTF-8
arch=$(dpkg --print-architecture)
deb=$folder/korvane_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  built=$(ls "$folder"/korvane_*.deb 2>/dev/null)
  [ -n "$built" ] || skip "no package in $folder (cmake --workflow --preset package builds it)"
  echo "FAIL: $folder holds $built, not korvane_${version}_${arch}.deb"
  exit 1
fi
id=org.korvane.Korvane

scratch=$(mktemp -d -t korvane-package.XXXXXX)
chmod 755 "$scratch"
installed=no
cleanup() {
  if [ "$installed" = yes ]; then dpkg -r korvane >/dev/null 2>&1; fi
  [ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null
  chmod -R u+w "$scratch" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# ---- What the package holds.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = korvane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the project's is $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
for dependency in flac vorbis-tools lame ffmpeg libc6 libqt6widgets6 libtag1v5 libstdc++6; do
  [[ ", $depends," == *", $dependency"[\ ,]* ]] || fail "Depends lacks $dependency: $depends"
done

# Files and links with their modes (folders aside), exactly these.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $2 = $3 = $4 = $5 = ""; print }' | tr -s ' ' | sort \
  >"$scratch/contents.txt"
sort >"$scratch/expected.txt" <<EOF
-rwxr-xr-x ./usr/bin/korvane
-rwxr-xr-x ./usr/bin/korvane-sync
-rwxr-xr-x ./usr/lib/korvane/FFmpeg/decode
lrwxrwxrwx ./usr/lib/korvane/APE/mac -> ../FFmpeg/decode
lrwxrwxrwx ./usr/lib/korvane/FLAC/flac -> ../../../bin/flac
lrwxrwxrwx ./usr/lib/korvane/OGG/oggdec -> ../../../bin/oggdec
lrwxrwxrwx ./usr/lib/korvane/Lame/lame -> ../../../bin/lame
-rw-r--r-- ./usr/share/applications/$id.desktop
-rw-r--r-- ./usr/share/metainfo/$id.metainfo.xml
-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/$id.svg
-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/$id.png
-rw-r--r-- ./usr/share/icons/hicolor/128x128/apps/$id.png
-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/$id.png
-rw-r--r-- ./usr/share/man/man1/korvane-sync.1.gz
-rw-r--r-- ./usr/share/man/man1/korvane.1.gz
-rw-r--r-- ./usr/share/bash-completion/completions/korvane-sync
-rw-r--r-- ./usr/share/zsh/vendor-completions/_korvane-sync
-rw-r--r-- ./usr/share/fish/vendor_completions.d/korvane-sync.fish
-rw-r--r-- ./usr/share/doc/korvane/changelog.gz
-rw-r--r-- ./usr/share/doc/korvane/copyright
EOF
cmp -s "$scratch/contents.txt" "$scratch/expected.txt" ||
  fail "the package holds other files: $(diff "$scratch/expected.txt" "$scratch/contents.txt")"

root=$scratch/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
for program in usr/bin/korvane usr/bin/korvane-sync usr/lib/korvane/FFmpeg/decode; do
  sections=$(objdump -h "$root/$program" 2>&1)
  [[ $sections == *' .text '* && $sections != *'.debug_info'* ]] || fail "$program is not a stripped program"
done
for link in FLAC/flac OGG/oggdec Lame/lame; do
  target=$(realpath -m "/usr/lib/korvane/$(dirname "$link")/$(readlink "$root/usr/lib/korvane/$link")")
  [ "$target" = "/usr/bin/$(basename "$link")" ] && [ -x "$target" ] ||
    fail "$link leads to $target, not to the installed program"
done

# The menu entry.
desktop=$root/usr/share/applications/$id.desktop
for line in "Categories=Qt;Audio;AudioVideo;" "Exec=korvane" "Icon=$id" "Type=Application"; do
  grep -qxF "$line" "$desktop" || fail "the menu entry lacks the line $line"
done
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
else
  note "desktop-file-validate is not installed: the menu entry is checked by its lines only"
fi

# The AppStream entry: valid, for this menu entry, its newest release the
# project's version.
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
if command -v appstreamcli >/dev/null; then
  out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
else
  note "appstreamcli is not installed: the AppStream entry is checked as XML"
  if command -v xmllint >/dev/null; then
    out=$(xmllint --noout "$metainfo" 2>&1) || fail "the AppStream entry is no XML: $out"
  else
    python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$metainfo" ||
      fail "the AppStream entry is no XML"
  fi
fi
grep -qF "<id>$id</id>" "$metainfo" || fail "the AppStream entry's id is not $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the AppStream entry does not launch $id.desktop"
release=$(grep -m1 -o '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
[ "$release" = "$version" ] || fail "the AppStream entry's newest release is $release, the project's $version"
changelog=$(zcat "$root/usr/share/doc/korvane/changelog.gz" | head -n 1)
[[ $changelog == "korvane ($version) "* ]] || fail "the changelog begins: $changelog"

# The icons: drawn at their sizes (the PNG header's width and height).
for size in 48 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
  width=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
  height=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
  [ "$width x $height" = "$size x $size" ] || fail "the ${size}x${size} icon is $width x $height"
done

for page in korvane-sync korvane; do
  out=$(zcat "$root/usr/share/man/man1/$page.1.gz" | MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null)
  [ -z "$out" ] || fail "the manual page of $page renders with: $out"
done

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$scratch/lintian.txt" 2>&1 ||
    fail "lintian: $(grep -v 'running with root privileges' "$scratch/lintian.txt")"
  grep -v 'running with root privileges' "$scratch/lintian.txt" | sed 's/^/lintian: /'
else
  note "lintian is not installed: the package is not checked by it"
fi

# ---- Installed.
if [ "$(id -u)" -eq 0 ]; then
  uid=$(id -u nobody) gid=$(id -g nobody) || skip "there is no user nobody to run the programs as"
  as_user() { setpriv --reuid="$uid" --regid="$gid" --clear-groups "$@"; }
  give() { chown -R "$uid:$gid" "$@"; }
else
  as_user() { "$@"; }
  give() { :; }
fi
status_of() { dpkg-query -W -f='${db:Status-Status}' korvane 2>/dev/null; }
# dpkg waits for no one: another apt or dpkg holding the lock is waited for.
dpkg_do() {
  local tries=0
  until dpkg "$@" >"$scratch/dpkg.txt" 2>&1; do
    if ! grep -q 'lock' "$scratch/dpkg.txt" || [ $((tries += 1)) -gt 60 ]; then
      cat "$scratch/dpkg.txt"
      return 1
    fi
    sleep 2
  done
}
if [ "$(id -u)" -eq 0 ] && [ "$(status_of)" != installed ]; then
  mode=installed
  dpkg_do -i "$deb" || fail "dpkg -i failed"
  installed=yes
  [ "$(status_of)" = installed ] || fail "after dpkg -i the package is $(status_of)"
  bin=/usr/bin
  out=$(desktop-file-validate "/usr/share/applications/$id.desktop" 2>&1) ||
    fail "the installed menu entry: $out"
else
  mode=unpacked
  if [ "$(id -u)" -eq 0 ]; then
    note "a korvane package is installed already: it is left alone, and the package is unpacked"
  else
    note "not root: the package is unpacked, not installed"
  fi
  bin=$root/usr/bin
  chmod -R a-w "$root"  # a user cannot write an installed copy's folders
fi

in=$scratch/in home=$scratch/home
mkdir -p "$in/Кино/Album" "$home"
ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=2" -ac 2 -ar 44100 \
  -fflags +bitexact -flags:a +bitexact "$scratch/tone.wav" || fail "ffmpeg made no tone"
lame --quiet "$scratch/tone.wav" "$in/Кино/03 Copied.mp3" || fail "lame made no MP3"
if [ "$mode" = installed ]; then
  flac --silent -o "$in/Кино/Album/01 Flac.flac" "$scratch/tone.wav" || fail "flac made no track"
  oggenc --quiet -o "$in/Кино/Album/02 Ogg.ogg" "$scratch/tone.wav" || fail "oggenc made no track"
  # Our adapter has ffmpeg decode it, and ffmpeg goes by the content.
  cp "$scratch/tone.wav" "$in/Кино/Album/04 Ape.ape"
fi
give "$home"

run_sync() {  # run_sync OUTPUT ENVIRONMENT... -- ARGUMENTS...
  local output=$1 environment=()
  shift
  while [ "$1" != -- ]; do environment+=("$1") && shift; done
  shift
  rm -rf "$output" && mkdir -p "$output" && give "$output"
  as_user env -i PATH=/usr/bin:/bin "${environment[@]}" "$bin/korvane-sync" "$@" "$in" "$output" \
    >"$scratch/stdout.txt" 2>"$scratch/stderr.txt"
}

mp3s() { (cd "$1" && find . -name '*.mp3' | sort); }
check_mirror() {  # check_mirror WHAT OUTPUT
  local what=$1 output=$2 expected
  expected=$(printf '%s\n' "./Кино/03 Copied.mp3")
  if [ "$mode" = installed ]; then
    expected=$(printf '%s\n' ./Кино/03\ Copied.mp3 ./Кино/Album/01\ Flac.mp3 ./Кино/Album/02\ Ogg.mp3 \
      ./Кино/Album/04\ Ape.mp3 | sort)
  fi
  [ "$(mp3s "$output")" = "$expected" ] || fail "$what: the mirror holds $(mp3s "$output" | tr '\n' ' ')"
  cmp -s "$in/Кино/03 Copied.mp3" "$output/Кино/03 Copied.mp3" || fail "$what: the MP3 was not copied"
  for mp3 in "$output"/Кино/Album/*.mp3; do
    [ -e "$mp3" ] || continue
    seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$mp3")
    [[ $seconds == 2.0* || $seconds == 1.9* ]] || fail "$what: $(basename "$mp3") lasts $seconds s"
  done
}

# The defaults below HOME, one job (the decoders into pipes even so).
run_sync "$scratch/out1" HOME="$home" -- --jobs 1
status=$?
[ "$status" -eq 0 ] || fail "the first run ended with $status: $(cat "$scratch/stderr.txt")"
check_mirror "one job" "$scratch/out1"
log=$home/.local/state/korvane/logfile.txt
[ -f "$log" ] || fail "no log in $home/.local/state/korvane/"
cmp -s <(tr -d '\r' <"$log" 2>/dev/null) "$scratch/stdout.txt" || fail "the log is not what was printed"
# The window's Temp.wav is never korvane-sync's: no folder for it.
[ ! -e "$home/.cache/korvane" ] || fail "korvane-sync made the window's ~/.cache/korvane/"

# The variables, several jobs.
run_sync "$scratch/out2" HOME="$home" XDG_STATE_HOME="$home/state" -- --jobs 4
status=$?
[ "$status" -eq 0 ] || fail "the second run ended with $status: $(cat "$scratch/stderr.txt")"
check_mirror "four jobs" "$scratch/out2"
[ -f "$home/state/korvane/logfile.txt" ] || fail "no log in \$XDG_STATE_HOME/korvane/"

if [ "$mode" = unpacked ]; then
  # Outside /usr/bin the copy is no installed one: its tools would sit
  # beside it, and the line names the path tried.
  flac --silent -o "$in/Кино/01 Flac.flac" "$scratch/tone.wav"
  run_sync "$scratch/out3" HOME="$home" -- --jobs 1
  status=$?
  [ "$status" -eq 3 ] || fail "a run without its tools ended with $status"
  grep -qF "Impossible: \"\"$bin/FLAC/flac\" -d" "$scratch/stdout.txt" ||
    fail "no Impossible: line names $bin/FLAC/flac: $(cat "$scratch/stdout.txt")"
  rm -f "$in/Кино/01 Flac.flac"
fi

# The window, on a display of its own: the first start's box, then the
# close writes setup.ini.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v python3 >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" \
    </dev/null >"$scratch/xvfb.txt" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
  export DISPLAY=:$(head -n 1 "$scratch/display")
  window() {  # the visible X window named exactly $1, within 20 s
    local w
    for _ in $(seq 200); do
      w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
      [ -n "$w" ] && echo "$w" && return 0
      sleep 0.1
    done
    return 1
  }
  window_home=$scratch/window-home
  mkdir -p "$window_home" && give "$window_home"
  as_user env -i PATH=/usr/bin:/bin HOME="$window_home" DISPLAY="$DISPLAY" "$bin/korvane" \
    >"$scratch/window.txt" 2>&1 &
  program=$!
  # The box's caption is the application title, from the program's name.
  if box=$(window korvane); then
    xdotool windowfocus --sync "$box" key Return
    if main=$(window Korvane); then
      python3 "$here/close_window.py" "$main"
    else
      fail "the window did not show after the first start's box"
    fi
  else
    fail "the first start showed no box"
  fi
  for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$program" 2>/dev/null; then
    fail "the window did not end when closed"
    kill "$program"
  fi
  printf "[Velmor's Korvane Synchronizer]\r\nInDir=\r\nOutDir=\r\n" >"$scratch/first.ini"
  cmp -s "$window_home/.config/korvane/setup.ini" "$scratch/first.ini" ||
    fail "the close left no setup.ini of the first start in ~/.config/korvane/: $(ls -R "$window_home")"
else
  note "Xvfb, xdotool or python3 is missing: the window is not started"
fi
for name in setup.ini logfile.txt Temp.wav; do
  [ ! -e "$bin/$name" ] || fail "$name was written beside the program"
done

# ---- Removed.
if [ "$mode" = installed ]; then
  dpkg_do -r korvane || fail "dpkg -r failed"
  installed=no
  # With no configuration files, nothing of it stays in dpkg's records.
  [ -z "$(status_of)" ] || fail "after dpkg -r the package is $(status_of)"
  while read -r _ path _; do
    [ ! -e "${path#.}" ] && [ ! -L "${path#.}" ] || fail "dpkg -r left ${path#.}"
  done <"$scratch/expected.txt"
  for folder in /usr/lib/korvane /usr/share/doc/korvane; do
    [ ! -e "$folder" ] || fail "dpkg -r left $folder"
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "the package ($mode) mirrored a tree and kept its files in the XDG folders of a scratch HOME"
