#!/usr/bin/env bash
# Runs clang-tidy over the project's own sources (not tests, not Qt-generated
# files) with the compile commands of a configured build; fails on a warning.
# Usage: scripts/tidy.sh [build-dir]   (default: build/dev)
# For the MinGW-w64 build (build/windows) it checks the Windows-only sources
# (the rest is checked in the Linux build), with clang told the target and
# the cross compiler's C++ headers.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"
jobs="$(nproc)"
files="$(pwd)/(platform|engine|convert|settings|ui|bench)/([^/]+/)?[^/]*\.cpp$"
extra=()
compiler="$(grep -m1 -o '"command": "[^ ]*' "$build/compile_commands.json" | sed 's/.*"command": "//')"
if [[ "$compiler" == *mingw32* ]]; then
  cxx="$(dirname "$("$compiler" -print-libgcc-file-name)")/include/c++"
  files="$(pwd)/(platform/[^/]*_win32|ui/win32/[^/]*)\.cpp$"
  extra=(-extra-arg=--target=x86_64-w64-windows-gnu -extra-arg=-isystem"$cxx"
         -extra-arg=-isystem"$cxx/x86_64-w64-mingw32" -extra-arg=-isystem"$cxx/backward")
fi
run-clang-tidy -quiet -p "$build" -j "$jobs" "${extra[@]}" "$files" > "$build/clang-tidy.log" 2>&1 || {
  grep -E "warning:|error:" "$build/clang-tidy.log" | grep -v "warnings generated" || true
  echo "clang-tidy found problems (see $build/clang-tidy.log)"
  exit 1
}
echo "clang-tidy: clean"
