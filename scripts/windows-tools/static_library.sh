# The part that the scripts cross-building a static library for the Windows
# programs share (taglib.sh, mpg123.sh): their arguments, the programs they
# need, the stamp that lets an unchanged version and script build nothing
# again, and the log of the build with its tail shown on a failure.
# Sourced; `here` is the folder of the scripts.

# library_begin PACKAGE SHOWN LIBRARY WORK PREFIX JOBS PROGRAM...: the
# package of sources.txt, the name the output shows, the library's path
# below PREFIX, the script's three arguments (JOBS may be empty: every
# core) and the programs it needs. Sets work, prefix, jobs, host, version
# and log; exits 0 when the stamp tells that this version was built by this
# script already, and 1 when a program is missing.
library_begin() {
  package=$1 shown=$2 library=$3
  work=$4 prefix=$5 jobs=${6:-$(nproc)}
  shift 6
  mkdir -p "$work" "$prefix"
  work=$(cd "$work" && pwd)
  prefix=$(cd "$prefix" && pwd)
  host=x86_64-w64-mingw32
  local program
  for program in "$@"; do
    if ! command -v "$program" >/dev/null; then
      echo "$package.sh: $program is missing (scripts/deps.sh installs it)" >&2
      exit 1
    fi
  done
  version=$(awk -v p="$package" '$1 == p { print $2 }' "$here/sources.txt")
  key=$({
    echo "$package $version"
    cat "$here/$package.sh" "$here/static_library.sh"
  } | sha256sum | cut -d' ' -f1)
  stamp=$prefix/$package.stamp
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ] && [ -f "$prefix/$library" ]; then
    exit 0
  fi
  echo "Building $shown $version for Windows"
  mkdir -p "$work/logs"
  log=$work/logs/$package.log
}

# library_build FUNCTION: runs FUNCTION (in a subshell that stops at its
# first failure) with its output in the log; a failure shows the log's last
# lines and exits 1, a success writes the stamp.
library_build() {
  local status
  set +e
  (
    set -e
    "$1"
  ) >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "$package.sh: building $shown failed; the whole log is $log" >&2
    exit 1
  fi
  echo "$key" >"$stamp"
}
