#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that building, testing and running
# Korvane need, when any is missing. Works as root and as a user with sudo.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang-tidy
  libgtest-dev libgmock-dev libbenchmark-dev libtag1-dev libmpg123-dev
  qt6-base-dev xvfb xauth fonts-dejavu-core
  libcli11-dev
  flac vorbis-tools lame ffmpeg xdg-utils
  # The Windows program: cross compiler (posix threads), GoogleTest's sources
  # to build for it, Wine and its fonts (Tahoma) to run its tests, xdotool.
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest
  wine wine64 fonts-wine xdotool locales
  # The Windows tools, built from Debian source packages, the zip's tests and
  # the installer (NSIS; the program's icon is drawn by librsvg2-bin below).
  dpkg-dev patch make nasm unzip nsis
  # The Debian package: its icons, its checks, the shells of its completions
  # and the test that closes its window.
  librsvg2-bin lintian desktop-file-utils appstream man-db zsh fish python3
  # A real exFAT stick for the FAT volume test: exFAT through FUSE on a loop
  # device (the test skips where it cannot mount one).
  exfat-fuse exfatprogs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
