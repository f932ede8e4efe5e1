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

make_tree() {
  tone "$scratch/tone.wav" 1.5
  local entry
  for entry in "${!converted[@]}" "${copied[@]}"; do
    mkdir -p "$(dirname "$in$entry")"
    case "$entry" in
      *.flac) flac --silent -o "$in$entry" "$scratch/tone.wav" ;;
      *.ogg) oggenc --quiet -o "$in$entry" "$scratch/tone.wav" ;;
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

# Copies the run log of run $1 (without its CRs) to $scratch/logfile-$1.txt;
# a missing log ends the test.
keep_log() {
  if [ ! -f "${pf}logfile.txt" ]; then
    fail "run $1 wrote no logfile.txt"
    finish ""
  fi
  tr -d '\r' <"${pf}logfile.txt" >"$scratch/logfile-$1.txt"
  [ ! -e "${pf}Temp.wav" ] || fail "run $1 left Temp.wav"
}

check_first_run() {
  local log=$scratch/logfile-1.txt entry mp3 expected actual
  [ "$(count 'Transfering: ' "$log")" -eq "$transfers" ] ||
    fail "run 1 logged $(count 'Transfering: ' "$log") transfers, not $transfers"
  [ "$(count 'Deleting: ' "$log")" -eq 1 ] || fail "run 1 did not delete stale.mp3 alone"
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
  done
  for entry in "${copied[@]}"; do
    cmp -s "$in$entry" "$out$entry" || fail "$entry is not copied unchanged"
  done
  output_before=$(output_listing)
}

output_listing() { (cd "$out" && find . -printf '%p %s %T@\n' | LC_ALL=C sort); }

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
