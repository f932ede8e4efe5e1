#!/bin/sh
# Runs one Windows test program under Wine: wine_run.sh COMMAND...
# Now and then, in a loaded test session, Wine ends a program before that
# program has run at all: a failure status and not one byte of output. Such a
# start cannot be a test's verdict (every test program prints its banner
# first), so it is tried once more, and the output says so. The program's
# output is passed on line by line as it comes.
status_file=$(mktemp) || exit 1
seen_file=$(mktemp) || exit 1
trap 'rm -f "$status_file" "$seen_file"' EXIT

run() {
  : >"$seen_file"
  { "$@" 2>&1; echo $? >"$status_file"; } | while IFS= read -r line || [ -n "$line" ]; do
    printf '%s\n' "$line"
    [ -s "$seen_file" ] || echo seen >"$seen_file"
  done
  status=$(cat "$status_file")
}

run "$@"
if [ "$status" -ne 0 ] && [ ! -s "$seen_file" ]; then
  echo "wine_run.sh: the program ended with status $status before it printed anything; starting it again"
  run "$@"
fi
exit "$status"
