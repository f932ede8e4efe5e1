# The music tree of the Windows end-to-end tests (sourced after common.sh) and
# the checks of a first and a second run over it. Set `in`, `out`, `pf` (the
# program folder, ending in "/") and `test_data` before sourcing.

# Input entry -> output file. Folders and files are named in Cyrillic,
# accented Latin and scripts outside the ANSI code pages (Greek, Japanese,
# symbols); the sources are made from one tone by the Linux tools.
declare -A converted=(
  ["Кино/Группа крови/01 Звезда по имени Солнце.flac"]="Кино/Группа крови/01 Звезда по имени Солнце.mp3"
  ["Café Tacvba/Ñandú ü.ogg"]="Café Tacvba/Ñandú ü.mp3"
  ["日本 アルバム/トラック 1.ape"]="日本 アルバム/トラック 1.mp3"
  ["Σ Greek ✓/02 ✓.ogg"]="Σ Greek ✓/02 ✓.mp3"
  ["Vol. 2/Live.At.Home.flac"]="Vol. 2/Live.At.Home.mp3"
)
copied=("Plain Folder/Song one.mp3" "Plain Folder/Song two.wma" "Кино/Бонус.mp3")
transfers=$((${#converted[@]} + ${#copied[@]}))

# The lossless sources made here carry a title (the file's name without its
# folder and extension, so in any script) and an artist, and the FLAC ones a
# front cover: each MP3 must carry them over.
tag_artist="Кино & Ñandú"

title_of() {
  local name=${1##*/}
  printf '%s' "${name%.*}"
}

make_tree() {
  tone "$scratch/tone.wav" 1.5
  ffmpeg -v error -nostdin -y -f lavfi -i color=c=red:s=8x8 -frames:v 1 "$scratch/cover.png"
  local entry
  for entry in "${!converted[@]}" "${copied[@]}"; do
    mkdir -p "$(dirname "$in$entry")"
    case "$entry" in
      *.flac)
        flac --silent --tag="TITLE=$(title_of "$entry")" --tag="ARTIST=$tag_artist" \
          --picture="3||||$scratch/cover.png" -o "$in$entry" "$scratch/tone.wav"
        ;;
      *.ogg)
        oggenc --quiet -t "$(title_of "$entry")" -a "$tag_artist" -o "$in$entry" "$scratch/tone.wav"
        ;;
      *.ape) cp "$test_data/mac-399.ape" "$in$entry" ;;
      *.mp3) lame --quiet "$scratch/tone.wav" "$in$entry" ;;
      *.wma) ffmpeg -v error -nostdin -i "$scratch/tone.wav" -c:a wmav2 "$in$entry" ;;
    esac
  done
  # Output that no input stands for.
  mkdir -p "$out/Gone"
  echo old >"${out}stale.mp3"
  echo old >"${out}Gone/old.mp3"
}

count() { grep -ac "^$1" "$2"; }

# Copies the run log of run $1 (without its mark and CRs) to $scratch/logfile-$1.txt;
# a missing log ends the test.
keep_log() {
  if [ ! -f "${pf}logfile.txt" ]; then
    fail "run $1 wrote no logfile.txt"
    finish ""
  fi
  # UTF-8 after its mark, so every name reads whole.
  [ "$(head -c 3 "${pf}logfile.txt" | od -An -tx1 | tr -d ' \n')" = efbbbf ] ||
    fail "run $1: the log does not begin with the UTF-8 mark"
  tail -c +4 "${pf}logfile.txt" | tr -d '\r' >"$scratch/logfile-$1.txt"
  [ ! -e "${pf}Temp.wav" ] || fail "run $1 left Temp.wav"
}

check_first_run() {
  local log=$scratch/logfile-1.txt entry mp3 expected actual
  [ "$(count 'Transfering: ' "$log")" -eq "$transfers" ] ||
    fail "run 1 logged $(count 'Transfering: ' "$log") transfers, not $transfers"
  [ "$(count 'Deleting: ' "$log")" -eq 1 ] || fail "run 1 did not delete stale.mp3 alone"
  ! grep -aq "^Tags not copied" "$log" || fail "run 1: $(grep -a '^Tags not copied' "$log" | head -n 1)"
  [ "$(count 'Removing: ' "$log")" -eq 1 ] || fail "run 1 did not remove Gone alone"
  ! grep -aq "Impossible" "$log" || fail "run 1 could not start a tool: $(grep -a Impossible "$log")"
  [ ! -e "${out}stale.mp3" ] && [ ! -e "${out}Gone" ] || fail "stale output is still there"
  for entry in "${!converted[@]}"; do
    mp3=$out${converted[$entry]}
    if [ ! -s "$mp3" ]; then
      fail "$entry: no ${converted[$entry]}"
      continue
    fi
    expected=$(samples "$in$entry")
    actual=$(samples "$mp3")
    [ "$actual" = "$expected" ] ||
      fail "${converted[$entry]} decodes to $actual samples, its source $expected"
    check_tags "$entry" "$mp3"
    check_source "$entry" "$mp3"
  done
  for entry in "${copied[@]}"; do
    cmp -s "$in$entry" "$out$entry" || fail "$entry is not copied unchanged"
    [ "$(stat -c %Y "$out$entry")" = "$(stat -c %Y "$in$entry")" ] ||
      fail "$entry: the copy has not its source's time"
  done
  output_before=$(output_listing)
}

# The tags that the MP3 $2 of the source entry $1 carries, read back by
# ffprobe: title and artist for the FLAC and Ogg sources, and the FLAC
# sources' cover, byte for byte.
check_tags() {
  case "$1" in
    *.flac | *.ogg) ;;
    *) return ;;
  esac
  local title artist
  title=$(ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 "$2")
  artist=$(ffprobe -v error -show_entries format_tags=artist -of default=nw=1:nk=1 "$2")
  [ "$title" = "$(title_of "$1")" ] || fail "${converted[$1]}: title '$title'"
  [ "$artist" = "$tag_artist" ] || fail "${converted[$1]}: artist '$artist'"
  if [[ "$1" == *.flac ]]; then
    ffmpeg -v error -nostdin -i "$2" -an -c:v copy -f image2pipe - 2>/dev/null |
      cmp -s - "$scratch/cover.png" || fail "${converted[$1]}: the cover is not the source's"
  fi
}

# The MP3 $2 of the source entry $1 has its source's time (to the second:
# Windows keeps 100 ns steps) and the identity of its source in its
# KORVANE_SOURCE frame: a FLAC source's MD5 signature as metaflac shows it,
# else the source's size and time, in Windows' 100 ns steps.
check_source() {
  local identity expected
  [ "$(stat -c %Y "$2")" = "$(stat -c %Y "$in$1")" ] ||
    fail "${converted[$1]}: its time is not its source's"
  identity=$(ffprobe -v error -show_entries format_tags=KORVANE_SOURCE -of default=nw=1:nk=1 "$2")
  if [[ "$1" == *.flac ]]; then
    [ "$identity" = "md5:$(metaflac --show-md5sum "$in$1")" ] ||
      fail "${converted[$1]}: identity '$identity'"
  else
    expected="size:$(stat -c %s "$in$1") mtime:$(date -u -d "@$(stat -c %Y "$in$1")" +%Y-%m-%dT%H:%M:%S)"
    [[ "$identity" == "$expected".[0-9][0-9][0-9][0-9][0-9][0-9][0-9]00Z ]] ||
      fail "${converted[$1]}: identity '$identity', not $expected.nnnnnnn00Z"
  fi
}

# The output folder's own time to Windows' 100 ns: a run's lock file comes
# and goes in it, and the time it had is given back at that precision.
output_listing() { (cd "$out" && find . -printf '%p %s %T@\n' |
  sed -E 's/^(\. .* [0-9]+\.[0-9]{7})[0-9]*$/\1/' | LC_ALL=C sort); }

check_second_run() {
  local log=$scratch/logfile-2.txt line before=$failures
  for line in 'Transfering: ' 'Deleting: ' 'Removing: ' 'Creating: '; do
    [ "$(count "$line" "$log")" -eq 0 ] || fail "run 2 logged: $(grep -a "^$line" "$log" | head -n 1)"
  done
  [ "$(output_listing)" = "$output_before" ] || fail "run 2 changed the output tree"
  if [ "$failures" -ne "$before" ]; then
    printf 'The output after run 1:\n%s\nThe log of run 2:\n' "$output_before"
    cat -v "$log"
  fi
}
