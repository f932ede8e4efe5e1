#!/usr/bin/env bash
# Packs the Windows download: the given files of the program folder, the
# licence texts of the tools and of the libraries linked into the programs
# (LIBRARY_LICENCES: folders separated by ":", each holding a folder per
# library), our patches with the source
# package versions they apply to, and README.txt. The zip's top folder is
# named after the zip.
# usage: package.sh ZIP PROGRAM_FOLDER TOOLS_WORK LIBRARY_LICENCES FILE...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zip=$1
program_folder=$2
work=$3
library_licences=$4
shift 4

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
IFS=: read -r -a licence_folders <<<"$library_licences"
for folder in "${licence_folders[@]}"; do
  if [ -d "$folder" ]; then cp -r "$folder"/. "$top/Licences/"; fi
done
mkdir -p "$top/Sources/patches"
cp "$here"/patches/*.patch "$top/Sources/patches/"
{
  echo "The tools in this folder and the TagLib in Korvane.exe are built from"
  echo "these Debian source packages (package, version), with the patches in the"
  echo "patches folder applied (TagLib: with Debian's patch"
  echo "0001-Use-system-libutf8cpp-library.patch reverted, so that it uses the"
  echo "utf8cpp copy of its own sources):"
  echo
  awk '!/^#/ && NF >= 3 && $4 != "test" { printf "  %-14s %s\n", $1, $2 }' "$here/sources.txt"
  echo
  echo "On Debian, 'apt-get source PACKAGE=VERSION' fetches one; every version is"
  echo "also kept in Debian's snapshot archive. Each patch names the files it changes."
} >"$top/Sources/SOURCES.txt"
cp "$here/README.txt" "$top/README.txt"
# Windows users read these with Notepad: CR LF line ends.
find "$top" -name '*.txt' -exec sed -i 's/\r\{0,1\}$/\r/' {} +

rm -f "$zip.new"
(cd "$stage" && cmake -E tar cf "$zip.new" --format=zip "$name")
mv -f "$zip.new" "$zip"
