#!/usr/bin/env bash
# Runs clang-tidy over the project's own sources (not tests, not Qt-generated
# files) with the compile commands of a configured build; fails on a warning.
# Usage: scripts/tidy.sh [build-dir]   (default: build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"
jobs="$(nproc)"
run-clang-tidy -quiet -p "$build" -j "$jobs" \
  "$(pwd)/(platform|engine|convert|settings|app|cli|ui|bench)/([^/]+/)?[^/]*\.cpp$" > "$build/clang-tidy.log" 2>&1 || {
  grep -E "warning:|error:" "$build/clang-tidy.log" | grep -v "warnings generated" || true
  echo "clang-tidy found problems (see $build/clang-tidy.log)"
  exit 1
}
echo "clang-tidy: clean"
