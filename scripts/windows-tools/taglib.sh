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
work=$1
prefix=$2
jobs=${3:-$(nproc)}
mkdir -p "$work" "$prefix"
work=$(cd "$work" && pwd)
prefix=$(cd "$prefix" && pwd)

host=x86_64-w64-mingw32
for program in "$host-g++-posix" cmake ninja patch dpkg-source; do
  if ! command -v "$program" >/dev/null; then
    echo "taglib.sh: $program is missing (scripts/deps.sh installs it)" >&2
    exit 1
  fi
done

version=$(awk '$1 == "taglib" { print $2 }' "$here/sources.txt")
key=$({
  echo "taglib $version"
  cat "$here/taglib.sh"
} | sha256sum | cut -d' ' -f1)
stamp=$prefix/taglib.stamp
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ] && [ -f "$prefix/lib/libtag.a" ]; then
  exit 0
fi

echo "Building taglib $version for Windows"
mkdir -p "$work/logs"
log=$work/logs/taglib.log
source=$work/build/taglib-source
build=$work/build/taglib
set +e
(
  set -e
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
) >"$log" 2>&1
status=$?
set -e
if [ "$status" -ne 0 ]; then
  tail -n 40 "$log" >&2
  echo "taglib.sh: building taglib failed; the whole log is $log" >&2
  exit 1
fi
echo "$key" >"$stamp"
