#!/usr/bin/env bash
# Packs the Windows download: the given files of the program folder, the
# tools' licence texts, our patches with the source package versions they
# apply to, and README.txt. The zip's top folder is named after the zip.
# usage: package.sh ZIP PROGRAM_FOLDER TOOLS_WORK FILE...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zip=$1
program_folder=$2
work=$3
shift 3

name=$(basename "$zip" .zip)
stage=$(mktemp -d -t korvane-zip.XXXXXX)
trap 'rm -rf "$stage"' EXIT
top=$stage/$name
mkdir -p "$top"

for file in "$@"; do
  if [ ! -f "$program_folder/$file" ]; then
    echo "package.sh: $program_folder/$file is missing" >&2
    exit 1
  fi
  install -D -m 755 "$program_folder/$file" "$top/$file"
done
cp -r "$work/licences" "$top/Licences"
mkdir -p "$top/Sources/patches"
cp "$here"/patches/*.patch "$top/Sources/patches/"
{
  echo "The tools in this folder are built from these Debian source packages"
  echo "(package, version), with the patches in the patches folder applied:"
  echo
  awk '!/^#/ && NF >= 3 && $4 != "test" { printf "  %-14s %s\n", $1, $2 }' "$here/sources.txt"
  echo
  echo "On Debian, 'apt-get source PACKAGE=VERSION' fetches one; every version is"
  echo "also kept at snapshot.debian.org. Each patch names the files it changes."
} >"$top/Sources/SOURCES.txt"
cp "$here/README.txt" "$top/README.txt"
# Windows users read these with Notepad: CR LF line ends.
find "$top" -name '*.txt' -exec sed -i 's/\r\{0,1\}$/\r/' {} +

rm -f "$zip.new"
(cd "$stage" && cmake -E tar cf "$zip.new" --format=zip "$name")
mv -f "$zip.new" "$zip"
