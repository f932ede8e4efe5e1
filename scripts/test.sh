#!/usr/bin/env bash
# Installs what is missing, then builds and tests both programs: the Linux
# one (the sanitizer preset, clang-tidy, every test through CTest, the
# release build that the run command makes and its Debian package, checked,
# installed and removed again) and the Windows one (the
# MinGW-w64 cross build, clang-tidy over its Windows-only sources, its tests
# under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs="$(nproc)"

cmake --preset dev
cmake --build --preset dev -j "$jobs"
scripts/tidy.sh build/dev
ctest --preset dev -j "$jobs"

# The optimised build that the run command makes: GCC warns of other things
# there, and warnings are errors.
cmake --preset release
cmake --build --preset release -j "$jobs"
cmake --workflow --preset package
ctest --preset package

cmake --preset windows
cmake --build --preset windows -j "$jobs"
scripts/tidy.sh build/windows
ctest --preset windows -j "$jobs"
