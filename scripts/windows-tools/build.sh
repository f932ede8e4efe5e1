#!/usr/bin/env bash
# Cross-builds the Windows command-line tools from their Debian source packages
# (sources.txt) with MinGW-w64, static and stripped, applies our patches
# (patches/PACKAGE-*.patch) and puts the programs into the program folder:
#   FLAC\flac.exe  OGG\oggdec.exe  Lame\lame.exe  APE\ffmpeg.exe
# (APE\MAC.exe, the adapter that runs that ffmpeg, is built with the program.)
# Each tool carries long-paths.manifest (long paths, no elevation).
# Sources, build trees and the licence texts stay below WORK; a package whose
# version, patches and this script are unchanged is neither fetched nor built
# again.
# usage: build.sh WORK PROGRAM_FOLDER [JOBS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
dest=$2
jobs=${3:-$(nproc)}
mkdir -p "$work" "$dest"
work=$(cd "$work" && pwd)
dest=$(cd "$dest" && pwd)

host=x86_64-w64-mingw32
cc=$host-gcc-posix
prefix=$work/prefix  # the libraries the tools link with
for program in "$cc" "$host-windres" "$host-strip" nasm cmake ninja make pkg-config dpkg-source; do
  if ! command -v "$program" >/dev/null; then
    echo "build.sh: $program is missing (scripts/deps.sh installs it)" >&2
    exit 1
  fi
done

version_of() { awk -v p="$1" '$1 == p { print $2 }' "$here/sources.txt"; }

# What a package's build depends on: its version, our patches, the tools'
# manifest and this script.
build_key() {
  {
    echo "$1 $(version_of "$1")"
    cat "$here/build.sh" "$here/long-paths.manifest" "$here/long-paths.rc"
    cat "$here"/patches/"$1"-*.patch 2>/dev/null || true
  } | sha256sum | cut -d' ' -f1
}

# The manifest as an object that each tool's link takes.
manifest=$work/long-paths.o
"$host-windres" -O coff -I "$here" "$here/long-paths.rc" "$manifest.new"
mv "$manifest.new" "$manifest"

# Fresh sources with our patches applied, in $work/src/$1.
prepare() {
  local package=$1 patch
  rm -f "$work/src/$package.fetched"
  "$here/fetch.sh" "$work" "$package"
  for patch in "$here"/patches/"$package"-*.patch; do
    [ -e "$patch" ] || continue
    echo "Applying $(basename "$patch")"
    patch -d "$work/src/$package" -p1 --forward --quiet <"$patch"
  done
  rm -rf "$work/build/$package"
  mkdir -p "$work/build/$package"
}

cmake_cross=(
  -G Ninja
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_SYSTEM_NAME=Windows
  -DCMAKE_SYSTEM_PROCESSOR=x86_64
  -DCMAKE_C_COMPILER="$cc"
  -DCMAKE_CXX_COMPILER="$host-g++-posix"
  -DCMAKE_RC_COMPILER="$host-windres"
  -DCMAKE_FIND_ROOT_PATH="$prefix"
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
  -DCMAKE_PREFIX_PATH="$prefix"
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DBUILD_SHARED_LIBS=OFF
  -DBUILD_TESTING=OFF
  -DCMAKE_EXE_LINKER_FLAGS="-static -s"
)

build_libogg() {
  cmake -S "$work/src/libogg" -B "$work/build/libogg" "${cmake_cross[@]}" \
    -DINSTALL_DOCS=OFF >/dev/null
  cmake --build "$work/build/libogg" -j "$jobs"
  cmake --install "$work/build/libogg" >/dev/null
}

build_libvorbis() {
  cmake -S "$work/src/libvorbis" -B "$work/build/libvorbis" "${cmake_cross[@]}" >/dev/null
  cmake --build "$work/build/libvorbis" -j "$jobs"
  cmake --install "$work/build/libvorbis" >/dev/null
}

build_flac() {
  cmake -S "$work/src/flac" -B "$work/build/flac" "${cmake_cross[@]}" \
    -DWITH_OGG=ON -DBUILD_CXXLIBS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
    -DINSTALL_MANPAGES=OFF -DCMAKE_EXE_LINKER_FLAGS="-static -s $manifest" >/dev/null
  cmake --build "$work/build/flac" -j "$jobs" --target flacapp
  install -D "$work/build/flac/objs/flac.exe" "$dest/FLAC/flac.exe"
}

# oggdec alone; the other programs of vorbis-tools are not needed.
build_vorbis_tools() {
  (cd "$work/build/vorbis-tools" &&
    PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH= \
      "$work/src/vorbis-tools/configure" --host=$host CC="$cc" \
      CFLAGS="-O2" LDFLAGS="-static -s $manifest" LIBS="-lshell32" \
      --disable-maintainer-mode --disable-nls --disable-ogg123 --disable-oggenc \
      --disable-ogginfo --disable-vcut --disable-vorbiscomment --without-flac \
      --without-speex --without-kate --without-curl >/dev/null)
  make -C "$work/build/vorbis-tools" -j "$jobs" -s
  install -D "$work/build/vorbis-tools/oggdec/oggdec.exe" "$dest/OGG/oggdec.exe"
}

# -municode is given to make only: configure's link tests use main().
build_lame() {
  (cd "$work/build/lame" &&
    "$work/src/lame/configure" --host=$host CC="$cc" CFLAGS="-O2" \
      --disable-shared --enable-static --disable-frontend-decoder --disable-gtktest \
      --disable-mp3x --disable-mp3rtp --without-libiconv-prefix >/dev/null)
  # (-Wl, keeps libtool from taking the manifest into its libraries.)
  make -C "$work/build/lame" -j "$jobs" -s LDFLAGS="-static -s -municode -Wl,$manifest"
  install -D "$work/build/lame/frontend/lame.exe" "$dest/Lame/lame.exe"
}

# A decoder to WAV of every format the adapter takes (Monkey's Audio; ALAC
# and AAC in MP4 files, WavPack, WAV, AIFF, Opus in Ogg, Musepack 7 and 8)
# and nothing more, but for the AAC encoder and the MP4 muxers, which cost a
# few seconds of the build.
build_ffmpeg() {
  (cd "$work/build/ffmpeg" &&
    "$work/src/ffmpeg/configure" --target-os=mingw32 --arch=x86_64 --enable-cross-compile \
      --cross-prefix=$host- --cc="$cc" --cxx="$host-g++-posix" --pkg-config=false \
      --disable-everything --disable-autodetect --disable-debug --disable-doc \
      --disable-network --disable-ffplay --disable-ffprobe --disable-avdevice \
      --disable-swscale --disable-postproc --enable-ffmpeg --enable-swresample \
      --enable-protocol=file \
      --enable-demuxer=ape,mov,wv,wav,aiff,ogg,mpc,mpc8 \
      --enable-decoder=ape,alac,aac,wavpack,opus,mpc7,mpc8,'pcm_*' \
      --enable-parser=aac,opus --enable-muxer=wav,ipod,mp4 --enable-encoder=aac,'pcm_*' \
      --enable-filter=aresample,aformat,anull,abuffer,abuffersink \
      --extra-ldflags="-static" --extra-ldexeflags="$manifest" >/dev/null)
  make -C "$work/build/ffmpeg" -j "$jobs" -s ffmpeg.exe
  install -D "$work/build/ffmpeg/ffmpeg.exe" "$dest/APE/ffmpeg.exe"
  "$host-strip" "$dest/APE/ffmpeg.exe"
}

# In build order: the libraries before the tools that link them. A library
# that is built again makes the tools that use it build again.
packages=(libogg libvorbis flac vorbis-tools lame ffmpeg)
declare -A users=([libogg]="libvorbis flac vorbis-tools" [libvorbis]="vorbis-tools")
declare -A outputs=([libogg]=$prefix/lib/libogg.a [libvorbis]=$prefix/lib/libvorbis.a
  [flac]=$dest/FLAC/flac.exe [vorbis-tools]=$dest/OGG/oggdec.exe [lame]=$dest/Lame/lame.exe
  [ffmpeg]=$dest/APE/ffmpeg.exe)
mkdir -p "$work/stamps"
for package in "${packages[@]}"; do
  key=$(build_key "$package")
  stamp=$work/stamps/$package
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ] && [ -f "${outputs[$package]}" ]; then
    continue
  fi
  echo "Building $package $(version_of "$package") for Windows"
  for user in ${users[$package]:-}; do rm -f "$work/stamps/$user"; done
  mkdir -p "$work/logs"
  log=$work/logs/$package.log
  set +e
  (
    set -e
    prepare "$package"
    "build_${package//-/_}"
  ) >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "build.sh: building $package failed; the whole log is $log" >&2
    exit 1
  fi
  echo "$key" >"$stamp"
done

# The licence texts of every package whose code is in a tool: its Debian
# copyright file and the licences its source ships.
declare -A licences=([libogg]=COPYING [libvorbis]=COPYING [flac]="COPYING.GPL COPYING.Xiph"
  [vorbis-tools]=COPYING [lame]="COPYING LICENSE" [ffmpeg]="COPYING.LGPLv2.1 LICENSE.md")
rm -rf "$work/licences"
for package in "${packages[@]}"; do
  mkdir -p "$work/licences/$package"
  cp "$work/src/$package/debian/copyright" "$work/licences/$package/copyright.txt"
  for file in ${licences[$package]}; do
    cp "$work/src/$package/$file" "$work/licences/$package/${file%.md}.txt"
  done
done
