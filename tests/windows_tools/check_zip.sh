#!/usr/bin/env bash
# The Windows download as a user gets it: every program in it needs only DLLs
# that come with Windows, each tool declares itself aware of long paths, and
# it carries the tools' licences, our patches and the versions of the source
# packages they apply to.
# usage: check_zip.sh ZIP SOURCES_TXT PATCH_FOLDER OBJDUMP WINDRES
set -uo pipefail
zip=$1 sources=$2 patches=$3 objdump=$4 windres=$5
if [ ! -f "$zip" ]; then
  echo "SKIP: $zip is missing (it is built with the tools: cmake --build --preset windows)"
  exit 77
fi
work=$(mktemp -d -t korvane-zip-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

unzip -q "$zip" -d "$work" || { echo "FAIL: $zip does not unpack"; exit 1; }
top=$work/$(basename "$zip" .zip)
[ -d "$top" ] || { echo "FAIL: the zip has no top folder $(basename "$top")"; exit 1; }

# Programs the download must hold, below its top folder.
for program in korvane-sync.exe FLAC/flac.exe OGG/oggdec.exe APE/MAC.exe APE/ffmpeg.exe Lame/lame.exe; do
  [ -f "$top/$program" ] || fail "$program is missing"
done

# DLLs that every Windows system has; a program that imports another one
# (libwinpthread-1.dll, libgcc_s_seh-1.dll, a codec library) fails to start.
declare -A system_dlls
for dll in advapi32 bcrypt comctl32 comdlg32 gdi32 kernel32 msvcrt ole32 oleaut32 shell32 \
  shlwapi user32 uxtheme ws2_32; do
  system_dlls[$dll.dll]=1
done
programs=0
while IFS= read -r -d '' program; do
  programs=$((programs + 1))
  dlls=$("$objdump" -p "$program" | awk '/DLL Name:/ { print tolower($3) }')
  [ -n "$dlls" ] || fail "${program#"$top"/} imports no DLL at all: not a Windows program?"
  for dll in $dlls; do
    [ -n "${system_dlls[$dll]:-}" ] || fail "${program#"$top"/} needs $dll, which Windows does not have"
  done
done < <(find "$top" -iname '*.exe' -print0)
[ "$programs" -ge 6 ] || fail "only $programs programs in the zip"

# Each tool's manifest (its RT_MANIFEST resource, 24) says longPathAware.
for program in FLAC/flac.exe OGG/oggdec.exe APE/MAC.exe APE/ffmpeg.exe Lame/lame.exe; do
  [ -f "$top/$program" ] || continue
  "$windres" -J coff -O rc -i "$top/$program" 2>/dev/null |
    awk '/^1 24 / { manifest = 1 } manifest && /longPathAware[^>]*>true</ { found = 1 }
         END { exit !found }' ||
    fail "$program has no manifest that makes it aware of long paths"
done

# Every shipped package's version, its licence texts, and each of our patches.
[ -f "$top/README.txt" ] || fail "README.txt is missing"
grep -q 'korvane-sync.exe' "$top/README.txt" || fail "README.txt does not tell of korvane-sync.exe"
grep -q $'\r$' "$top/README.txt" || fail "README.txt has no CR LF line ends"
while read -r package version _ role; do
  case "$package" in "" | "#"*) continue ;; esac
  [ "$role" = test ] && continue
  awk -v p="$package" -v v="$version" '{ sub(/\r$/, "") } $1 == p && $2 == v { found = 1 }
      END { exit !found }' "$top/Sources/SOURCES.txt" ||
    fail "Sources/SOURCES.txt does not name $package $version"
  [ -s "$top/Licences/$package/copyright.txt" ] || fail "Licences/$package/copyright.txt is missing"
  [ "$(find "$top/Licences/$package" -type f | wc -l)" -ge 2 ] ||
    fail "Licences/$package holds no licence text of its own"
done <"$sources"
for patch in "$patches"/*.patch; do
  cmp -s "$patch" "$top/Sources/patches/$(basename "$patch")" ||
    fail "Sources/patches/$(basename "$patch") is missing or differs from the one applied"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "The zip holds $programs programs needing only system DLLs, the licences, patches and versions"
