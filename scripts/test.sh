#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer (dev) preset and runs every
# test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset dev
cmake --build --preset dev
scripts/tidy.sh build/dev
ctest --preset dev -j "$(nproc)"
