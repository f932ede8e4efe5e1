#!/usr/bin/env bash
# Cross-builds TagLib (sources.txt) with MinGW-w64 as a static library for
# Korvane.exe, which copies the sources' tags into the MP3s with it, and
# installs it below PREFIX (include/taglib, lib/libtag.a). Debian's source
# package makes TagLib use the system's utf8cpp, which MinGW does not have:
# that patch is reverted, so the copy bundled with TagLib is used. No zlib
# (only compressed ID3v2 frames need it, and Korvane reads the tags of the
# sources' containers and writes plain ID3v2.3), no bindings, no tests. An unchanged
# version and script build nothing again.
# Its licence texts go to PREFIX/licences/taglib, for the zip.
# usage: taglib.sh WORK PREFIX [JOBS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/static_library.sh"
library_begin taglib taglib lib/libtag.a "$1" "$2" "${3:-}" x86_64-w64-mingw32-g++-posix cmake ninja patch dpkg-source
source=$work/build/taglib-source
build=$work/build/taglib
make_library() {
  # The unpacked package is shared with the test data: patch a copy of it.
  "$here/fetch.sh" "$work" taglib
  rm -rf "$source" "$build"
  mkdir -p "$work/build"
  cp -a "$work/src/taglib" "$source"
  patch -d "$source" -p1 -R --quiet <"$source/debian/patches/0001-Use-system-libutf8cpp-library.patch"
  cmake -S "$source" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
    -DCMAKE_CXX_COMPILER="$host-g++-posix" \
    -DCMAKE_C_COMPILER="$host-gcc-posix" \
    -DCMAKE_RC_COMPILER="$host-windres" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_BINDINGS=OFF -DWITH_ZLIB=OFF >/dev/null
  cmake --build "$build" -j "$jobs"
  rm -rf "$prefix/include/taglib" "$prefix/lib/libtag.a"
  cmake --install "$build" >/dev/null
  # TagLib is linked into Korvane.exe: its licences go into the zip.
  rm -rf "$prefix/licences"
  mkdir -p "$prefix/licences/taglib"
  cp "$source/debian/copyright" "$prefix/licences/taglib/copyright.txt"
  cp "$source/COPYING.LGPL" "$prefix/licences/taglib/COPYING.LGPL.txt"
  cp "$source/COPYING.MPL" "$prefix/licences/taglib/COPYING.MPL.txt"
}
library_build make_library
