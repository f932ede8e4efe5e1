#!/usr/bin/env bash
# Prints the apt source list that fetch.sh fetches the Debian source packages
# with: the archive and its security archive as this machine's apt sources
# name them (where apt-config says they are: the one-line sources.list and
# .list files, deb822 .sources files), for each suite of SOURCES_TXT. Fails,
# saying why, when they name no archive for those suites or no security
# archive for any of them.
# usage: source_list.sh SOURCES_TXT
set -euo pipefail
sources_txt=$1

# The archive and its security updates, as this machine's apt sources name
# them (one-line .list files and deb822 .sources files, where apt-config
# says they are): each enabled entry as "URI SUITE SIGNED-BY" lines, one per
# suite.
apt_entries() {
  local file list parts
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
  for file in "$list" "${parts%/}"/*.list; do
    [ -f "$file" ] || continue
    awk '{ sub(/#.*/, "") }
      $1 == "deb" || $1 == "deb-src" {
        signed = ""; i = 2
        if ($2 ~ /^\[/) {
          for (; i <= NF; i++) {
            if ($i ~ /^\[?signed-by=/) { signed = $i; sub(/^\[?signed-by=/, "", signed); sub(/\]$/, "", signed) }
            if ($i ~ /\]$/) { i++; break }
          }
        }
        if (i + 1 <= NF) print $i, $(i + 1), signed
      }' "$file"
  done
  for file in "${parts%/}"/*.sources; do
    [ -f "$file" ] || continue
    awk 'function flush(   n, u, s, i, j) {
        if (types ~ /(^| )deb(-src)?( |$)/ && enabled !~ /^(no|false)$/) {
          n = split(uris, u, " "); m = split(suites, s, " ")
          for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j], signed
        }
        types = uris = suites = signed = ""; enabled = "yes"; key = ""
      }
      BEGIN { enabled = "yes" }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { next }  # a continued field: only Signed-By has them, with a key inside
      {
        key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
        if (key == "types") types = $0
        else if (key == "uris") uris = $0
        else if (key == "suites") suites = $0
        else if (key == "enabled") enabled = tolower($0)
        else if (key == "signed-by" && $0 ~ /^\//) signed = $0
      }
      END { flush() }' "$file"
  done
}
default_keyring=/usr/share/keyrings/debian-archive-keyring.gpg

suites=$(awk '!/^#/ && NF >= 3 { print $3 }' "$sources_txt" | sort -u | tr '\n' ' ')
read -r -a apt_files < <(eval "$(apt-config shell list Dir::Etc::sourcelist/f \
  parts Dir::Etc::sourceparts/d)"; echo "$list ${parts%/}/")
entries=$(apt_entries | awk '$1 !~ /^cdrom:/')
# The archive: the first entry for one of our suites; it serves them all.
archive=$(awk -v want=" $suites" 'index(want, " " $2 " ") { print; exit }' <<<"$entries")
if [ -z "$archive" ]; then
  echo "source_list.sh: the apt sources of this machine (${apt_files[*]}) name no archive for" \
    "any of the suites ${suites% }; add one to fetch the Windows tools' sources" >&2
  exit 1
fi
read -r archive_uri _ archive_key <<<"$archive"
list=""
for suite in $suites; do
  list+="deb-src [signed-by=${archive_key:-$default_keyring}] $archive_uri $suite main"$'\n'
  security=$(awk -v s="$suite-security" '$2 == s { print; exit }' <<<"$entries")
  if [ -n "$security" ]; then
    read -r security_uri _ security_key <<<"$security"
    list+="deb-src [signed-by=${security_key:-$default_keyring}] $security_uri $suite-security main"$'\n'
  fi
done
if ! grep -q -- '-security main$' <<<"$list"; then
  echo "source_list.sh: the apt sources of this machine (${apt_files[*]}) name no security" \
    "archive (a SUITE-security entry) for any of the suites ${suites% }; add one to fetch" \
    "the Windows tools' sources" >&2
  exit 1
fi
printf '%s' "$list"
