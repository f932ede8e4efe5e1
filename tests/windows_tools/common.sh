# Helpers of the Windows tool tests (sourced): Wine's environment, Windows
# paths of our files, the Linux tools that write and measure audio.

# Wine reads the arguments it is given in the locale's character set.
export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
: "${WINE:?WINE names the wine program}" "${WINEPREFIX:?WINEPREFIX names the Wine prefix}"
export WINEPREFIX

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
  fi
  echo "$1"
}

skip() {
  echo "SKIP: $*"
  exit 77
}

# Skips the test unless every program named is installed.
need() {
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null || skip "$program is not installed (scripts/deps.sh installs it)"
  done
}

# Runs a Windows program under Wine: wine_tool LOG PROGRAM ARGS..., its
# output into LOG; the program's status. Now and then, in a loaded session,
# a start under Wine fails with a failure status and not one byte of output
# (as cmake/wine_run.sh tells of test programs), so such a start is tried
# once more, and the output says so.
wine_tool() {
  local log=$1 status
  shift
  "$WINE" "$@" </dev/null >"$log" 2>&1
  status=$?
  if [ "$status" -ne 0 ] && [ ! -s "$log" ]; then
    echo "wine_tool: $(basename "$1") ended with status $status before it printed anything; starting it again"
    "$WINE" "$@" </dev/null >"$log" 2>&1
    status=$?
  fi
  return "$status"
}

# The Windows form of an absolute Unix path: Wine's drive Z: is the root.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# The number of stereo 44.1 kHz samples that a file decodes to.
samples() {
  ffmpeg -v error -nostdin -i "$1" -f s16le -ac 2 -ar 44100 - | wc -c | awk '{ print $1 / 4 }'
}

# A WAV file of SECONDS seconds of two tones.
tone() {
  ffmpeg -v error -nostdin -y -f lavfi -i "sine=frequency=440:duration=$2" \
    -f lavfi -i "sine=frequency=660:duration=$2" -filter_complex amerge=inputs=2 \
    -ar 44100 -c:a pcm_s16le -fflags +bitexact -flags:a +bitexact "$1"
}

# A fresh folder below TMPDIR, removed when the test ends.
scratch=$(mktemp -d -t korvane-windows-tools.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# Skips the test unless the zip and the test data are built, then unpacks the
# zip into a folder whose path holds blanks and non-ASCII characters and sets
# pf to its program folder (ending in "/"). Fails unless PROGRAM is in it.
#   unpack_zip ZIP TEST_DATA PROGRAM
unpack_zip() {
  local zip=$1 test_data=$2 program=$3
  [ -f "$zip" ] || skip "$zip is missing (the tools and the zip are built by cmake --build --preset windows)"
  [ -f "$test_data/mac-399.ape" ] || skip "$test_data/mac-399.ape is missing"
  local unpacked="$scratch/Programs ü 日本"
  unzip -q "$zip" -d "$unpacked" || { echo "FAIL: $zip does not unpack"; exit 1; }
  pf="$unpacked/$(basename "$zip" .zip)/"
  [ -f "$pf$program" ] || { echo "FAIL: the zip holds no $program"; exit 1; }
}
