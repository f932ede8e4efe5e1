#!/usr/bin/env bash
# Cross-builds libmpg123 (sources.txt) with MinGW-w64 as a static library for
# korvane-sync.exe, which decodes the mirror's MP3s with it to verify them,
# and installs it below PREFIX (include/mpg123.h, lib/libmpg123.a). The
# library alone: no player, no output modules, no other libraries. Its
# generic decoder with SSE (the x86-64 build), so it runs on any x86-64
# processor. An unchanged version and script build nothing again.
# Its licence texts go to PREFIX/licences/mpg123, for the zip.
# usage: mpg123.sh WORK PREFIX [JOBS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
prefix=$2
jobs=${3:-$(nproc)}
mkdir -p "$work" "$prefix"
work=$(cd "$work" && pwd)
prefix=$(cd "$prefix" && pwd)

host=x86_64-w64-mingw32
for program in "$host-gcc-posix" make dpkg-source; do
  if ! command -v "$program" >/dev/null; then
    echo "mpg123.sh: $program is missing (scripts/deps.sh installs it)" >&2
    exit 1
  fi
done

version=$(awk '$1 == "mpg123" { print $2 }' "$here/sources.txt")
key=$({
  echo "mpg123 $version"
  cat "$here/mpg123.sh"
} | sha256sum | cut -d' ' -f1)
stamp=$prefix/mpg123.stamp
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ] && [ -f "$prefix/lib/libmpg123.a" ]; then
  exit 0
fi

echo "Building libmpg123 $version for Windows"
mkdir -p "$work/logs"
log=$work/logs/mpg123.log
source=$work/build/mpg123-source
set +e
(
  set -e
  "$here/fetch.sh" "$work" mpg123
  rm -rf "$source"
  mkdir -p "$work/build"
  cp -a "$work/src/mpg123" "$source"
  cd "$source"
  ./configure --host="$host" CC="$host-gcc-posix" --prefix="$prefix" \
    --enable-static --disable-shared --disable-components --enable-libmpg123 \
    --with-cpu=x86-64 --disable-modules >/dev/null
  make -j "$jobs" >/dev/null
  rm -rf "$prefix/include/mpg123.h" "$prefix/include/fmt123.h" "$prefix/lib/libmpg123.a"
  make install >/dev/null
  # libmpg123 is linked into korvane-sync.exe: its licence goes into the zip.
  rm -rf "$prefix/licences"
  mkdir -p "$prefix/licences/mpg123"
  cp "$source/debian/copyright" "$prefix/licences/mpg123/copyright.txt"
  cp "$source/COPYING" "$prefix/licences/mpg123/COPYING.txt"
) >"$log" 2>&1
status=$?
set -e
if [ "$status" -ne 0 ]; then
  tail -n 40 "$log" >&2
  echo "mpg123.sh: building libmpg123 failed; the whole log is $log" >&2
  exit 1
fi
echo "$key" >"$stamp"
