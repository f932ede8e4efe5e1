#!/usr/bin/env bash
# korvane-sync's manual page and shell completions against its --help and
# --version: the same options, each taking an argument or not alike, the
# same exit statuses and version, the extensions --formats takes; the pages
# render without a warning; each shell's completion offers those options,
# and folders (not files) for the two folders. A shell that is not installed is passed over, saying so.
# usage: documentation_test.sh KORVANE_SYNC SOURCE_DIR
set -uo pipefail
sync=$1 source=$2
here=$(cd "$(dirname "$0")" && pwd)
page=$source/cli/korvane-sync.1
window_page=$source/ui/korvane.1
completions=$source/cli/completions

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
scratch=$(mktemp -d -t korvane-documentation.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C.UTF-8

# "NAMES ARG" per option, sorted: names joined by ",", ARG "-" or "arg".
help_options() {
  "$sync" --help | sed -n '/^Options:/,$p' | tail -n +2 |
    awk '$1 ~ /^-/ { arg = ($2 ~ /^[A-Z][A-Z:_]*$/) ? "arg" : "-"; print $1, arg }' | sort
}
rendered() { MANWIDTH=200 man -E UTF-8 -P cat -l "$1" 2>&1 | col -b; }
section() { rendered "$page" | sed -n "/^$1\$/,/^[A-Z]/p" | sed '1d;$d'; }
page_options() {
  # A tag shorter than the indent shares its line with the text, after
  # two blanks or more.
  section OPTIONS | grep -E '^       -' | sed -E 's/^ +//; s/  .*//' |
    awk '{ names = ""; arg = "-";
           for (i = 1; i <= NF; i++) {
             w = $i; sub(/,$/, "", w);
             if (w ~ /^-/) names = names (names == "" ? "" : ",") w; else arg = "arg" }
           print names, arg }' | sort
}

# ---- The manual pages.
help=$(help_options)
[ -n "$help" ] || fail "--help lists no option"
[ "$(page_options)" = "$help" ] ||
  fail "the manual page's options differ from --help's: $(diff <(page_options) <(echo "$help"))"
help_statuses=$("$sync" --help | tr -d '\n' | sed -n 's/.*Exit status: \([^.]*\)\..*/\1/p' |
  grep -oE '(^|, )[0-9]+' | tr -dc '0-9\n')
page_statuses=$(section "EXIT STATUS" | grep -oE '^       [0-9]+' | tr -d ' ')
[ -n "$help_statuses" ] || fail "--help names no exit status"
[ "$page_statuses" = "$help_statuses" ] ||
  fail "the manual page's exit statuses ($(echo $page_statuses)) are not --help's ($(echo $help_statuses))"
version=$("$sync" --version)
for p in "$page" "$window_page"; do
  th=$(grep -m1 '^\.TH' "$p" | sed 's/^\.TH [^ ]* [0-9] [^ ]* "\([^"]*\)".*/\1/')
  [ "${th##* }" = "${version##* }" ] || fail "$(basename "$p") says version \"$th\", the program \"$version\""
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$p" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$p") renders with warnings: $warnings"
done
text=$(rendered "$page")
# Each extension that --formats takes (from the table of track kinds) is
# named in the page too.
extensions=$("$sync" --help | tr -s ' \n' ' ' | sed -n 's/.*--formats WHICH \(.*\) -y,--yes.*/\1/p' |
  grep -oE '\.[a-z0-9]+[,)]' | tr -d ',)')
[ -n "$extensions" ] || fail "--help names no extension for --formats"
for ext in $extensions; do
  grep -E "[( ]\\${ext}[,)]" <<<"$text" >/dev/null || fail "the manual page does not name $ext for --formats"
done
for place in '~/.local/state/korvane/' '~/.cache/korvane/'; do
  grep -F "$place" <<<"$text" >/dev/null || fail "the manual page does not name $place"
done

# ---- The completions, in a folder with a folder and a file.
long=$(echo "$help" | grep -oE -- '--[a-z-]+' | sort)
all=$(echo "$help" | cut -d' ' -f1 | tr ',' '\n' | sort)
mkdir -p "$scratch/cwd/Music A"
touch "$scratch/cwd/notes.txt"
cd "$scratch/cwd" || exit 1

bash_complete() {
  bash --norc -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _korvane_sync
                  printf "%s\n" "${COMPREPLY[@]}"' bash "$completions/korvane-sync.bash" "$@" | sort
}
[ "$(bash_complete korvane-sync -)" = "$all" ] ||
  fail "bash offers other options: $(diff <(bash_complete korvane-sync -) <(echo "$all"))"
[ "$(bash_complete korvane-sync "")" = "Music A" ] ||
  fail "bash offers $(bash_complete korvane-sync "" | tr '\n' ' ')for a folder"
bash_complete korvane-sync --jobs "" | grep -x 1 >/dev/null || fail "bash offers no number for --jobs"
bash_complete korvane-sync --log "" | grep -x notes.txt >/dev/null || fail "bash offers no file for --log"

if command -v fish >/dev/null; then
  fish_complete() {
    fish --no-config -c "source $completions/korvane-sync.fish; complete -C'$1'" | cut -f1 | sort
  }
  [ "$(fish_complete 'korvane-sync --')" = "$long" ] ||
    fail "fish offers other options: $(diff <(fish_complete 'korvane-sync --') <(echo "$long"))"
  [ "$(fish_complete 'korvane-sync ')" = "Music A/" ] ||
    fail "fish offers $(fish_complete 'korvane-sync ' | tr '\n' ' ')for a folder"
else
  echo "fish is not installed: its completion is not tried"
fi

if command -v zsh >/dev/null; then
  zsh_complete() { zsh -f "$here/zsh_complete.zsh" "$completions" "$1" | tr -d '\a\b'; }
  offered=$(zsh_complete 'korvane-sync --' | grep -oE '^--[a-z-]+' | sort)
  [ "$offered" = "$long" ] || fail "zsh offers other options: $(diff <(echo "$offered") <(echo "$long"))"
  folders=$(zsh_complete 'korvane-sync ')
  [[ $folders == *'Music\ A/'* && $folders != *notes.txt* ]] ||
    fail "zsh offers for a folder: $folders"
else
  echo "zsh is not installed: its completion is not tried"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "the manual pages and the bash, fish and zsh completions agree with --help and --version"
