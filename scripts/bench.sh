#!/usr/bin/env bash
# Installs what is missing, builds the release preset's benchmarks and prints
# their figures. Arguments go to the benchmark program, e.g.
#   scripts/bench.sh --sizes=10000,100000
# The default sizes, 10000, 100000 and 1000000 entries per tree, need about
# 1 GB and 2.3 million free inodes below TMPDIR, and a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release
cmake --build --preset release --target korvane_bench
exec build/release/bin/korvane_bench "$@"
