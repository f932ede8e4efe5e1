#!/usr/bin/env bash
# The source list that the tool build fetches with, made from a machine's apt
# sources (pointed at fixtures through APT_CONFIG): deb822 and one-line
# entries, disabled and CD-ROM entries passed over, signed-by kept, and the
# refusal, saying why, when no archive or no security archive is named.
# usage: source_list_test.sh SOURCE_LIST_SH
set -uo pipefail
script=$1
need_apt_config() { command -v apt-config >/dev/null || { echo "SKIP: no apt-config"; exit 77; }; }
need_apt_config
work=$(mktemp -d -t korvane-source-list.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
printf 'flac 1.4.2 bookworm\nvorbis-tools 1.4.3 trixie\n# comment 1 sid\n' >"$work/sources.txt"

# run_case NAME EXPECTED_STATUS EXPECTED_OUTPUT_OR_ERROR, with the files of
# $etc set up before.
run_case() {
  local out err status
  printf 'Dir::Etc "%s/";\nDir::Etc::sourcelist "sources.list";\nDir::Etc::sourceparts "sources.list.d";\nDir::Etc::parts "none.d";\n' \
    "$etc" >"$etc/apt.conf"
  out=$(APT_CONFIG=$etc/apt.conf bash "$script" "$work/sources.txt" 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  if [ "$status" -ne "$2" ]; then
    fail "$1: status $status, not $2 ($err)"
  elif [ "$2" -eq 0 ] && [ "$out" != "$3" ]; then
    fail "$1: the list is"$'\n'"$out"$'\n'"not"$'\n'"$3"
  elif [ "$2" -ne 0 ] && ! grep -qF -- "$3" <<<"$err"; then
    fail "$1: the message '$err' does not say '$3'"
  fi
}
new_etc() {
  etc=$work/$1
  mkdir -p "$etc/sources.list.d" "$etc/none.d"
}

new_etc deb822
cat >"$etc/sources.list.d/other.sources" <<'EOF'
Types: deb
URIs: file:/srv/vendor/apt
Suites: nodistro
Components: main
EOF
cat >"$etc/sources.list.d/debian.sources" <<'EOF'
# An old mirror, switched off.
Enabled: no
Types: deb
URIs: file:/srv/old/debian
Suites: bookworm
Components: main

Types: deb deb-src
# a comment inside the stanza
URIs: file:/srv/mirror/debian file:/srv/second/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /keys/debian.gpg

Types: deb
URIs: file:/srv/mirror/debian-security
Suites: bookworm-security
Components: main
EOF
run_case "deb822 entries" 0 "$(printf '%s\n' \
  'deb-src [signed-by=/keys/debian.gpg] file:/srv/mirror/debian bookworm main' \
  'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] file:/srv/mirror/debian-security bookworm-security main' \
  'deb-src [signed-by=/keys/debian.gpg] file:/srv/mirror/debian trixie main')"

new_etc one-line
cat >"$etc/sources.list" <<'EOF'
deb cdrom:[Debian_12]/ bookworm main
# deb file:/srv/commented/debian bookworm main
deb [ arch=amd64 signed-by=/keys/a.gpg ] file:/srv/list/debian bookworm main # trailing
EOF
cat >"$etc/sources.list.d/security.list" <<'EOF'
deb [signed-by=/keys/s.gpg] file:/srv/list/security trixie-security main
EOF
run_case "one-line entries" 0 "$(printf '%s\n' \
  'deb-src [signed-by=/keys/a.gpg] file:/srv/list/debian bookworm main' \
  'deb-src [signed-by=/keys/a.gpg] file:/srv/list/debian trixie main' \
  'deb-src [signed-by=/keys/s.gpg] file:/srv/list/security trixie-security main')"

new_etc no-archive
printf 'deb file:/srv/vendor/apt nodistro main\n' >"$etc/sources.list"
printf 'Enabled: no\nTypes: deb\nURIs: file:/srv/off/debian\nSuites: bookworm\n' \
  >"$etc/sources.list.d/off.sources"
run_case "no archive" 1 "name no archive for any of the suites bookworm trixie"

new_etc no-security
printf 'deb file:/srv/list/debian bookworm main\n' >"$etc/sources.list"
run_case "no security archive" 1 "name no security archive"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "The source list follows the machine's apt sources and refuses when they name no archive"
