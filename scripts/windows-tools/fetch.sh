#!/usr/bin/env bash
# Fetches Debian source packages with an apt configuration of its own (its own
# source list, package lists and cache below WORK), so the machine's apt setup
# stays as it is, and unpacks each into WORK/src/PACKAGE. apt checks every file
# against the signed index and dpkg-source against the .dsc checksums.
# usage: fetch.sh WORK PACKAGE...   (versions and suites from sources.txt)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
shift
mkdir -p "$work"
work=$(cd "$work" && pwd)

# One fetch at a time in WORK: its package lists and downloads are shared.
exec 9>"$work/fetch.lock"
flock 9

version_of() { awk -v p="$1" '$1 == p { print $2 }' "$here/sources.txt"; }

apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/src" "$work/download"

apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root"
)
mkdir -p "$apt_dir/sources.list.d"

for package in "$@"; do
  version=$(version_of "$package")
  if [ -z "$version" ]; then
    echo "fetch.sh: $package is not in sources.txt" >&2
    exit 2
  fi
  stamp=$work/src/$package.fetched
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
    continue
  fi
  # The package lists are fetched once per source list.
  if [ -z "${source_list_made:-}" ]; then
    "$here/source_list.sh" "$here/sources.txt" >"$apt_dir/sources.list.new"
    source_list_made=1
  fi
  if ! cmp -s "$apt_dir/sources.list.new" "$apt_dir/sources.list" 2>/dev/null \
     || [ ! -f "$apt_dir/updated" ]; then
    mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
    apt-get "${apt_options[@]}" -q update
    touch "$apt_dir/updated"
  fi
  echo "Fetching the Debian source package $package $version"
  (cd "$work/download" && apt-get "${apt_options[@]}" -q source --download-only "$package=$version")
  upstream=${version#*:}
  dsc=$work/download/${package}_${upstream}.dsc
  rm -rf "$work/src/$package"
  dpkg-source --require-strong-checksums -x "$dsc" "$work/src/$package"
  rm -f "$work/src/${package}_"*  # dpkg-source leaves copies of the tarballs here
  echo "$version" >"$stamp"
done
rm -f "$apt_dir/sources.list.new"
