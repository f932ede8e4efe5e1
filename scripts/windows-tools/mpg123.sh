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
. "$here/static_library.sh"
library_begin mpg123 libmpg123 lib/libmpg123.a "$1" "$2" "${3:-}" x86_64-w64-mingw32-gcc-posix make dpkg-source
source=$work/build/mpg123-source
make_library() {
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
}
library_build make_library
