#!/usr/bin/env bash
# The tools of the Windows program folder under Wine, each started with the
# arguments of its conversion command line, on files whose names hold
# Cyrillic, accented Latin and characters outside the ANSI code pages, from a
# program folder whose path holds blanks, and on paths past 260 characters
# (as they are and in the long-path form \\?\). Every decoder's Temp.wav and
# every MP3 must decode (with the Linux tools) to exactly the source's
# samples, and a tool that cannot write its file must fail and write nothing.
# usage: tools_test.sh PROGRAM_FOLDER TEST_DATA   (WINE, WINEPREFIX set)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
program_folder=$1 test_data=$2

for tool in FLAC/flac.exe OGG/oggdec.exe Lame/lame.exe APE/MAC.exe APE/ffmpeg.exe; do
  [ -f "$program_folder/$tool" ] ||
    skip "$program_folder/$tool is missing (the tools are built by cmake --build --preset windows)"
done
[ -f "$test_data/mac-399.ape" ] || skip "$test_data/mac-399.ape is missing"
need ffmpeg flac oggenc iconv

pf="$scratch/Program Files/Korvane ü/"
in="$scratch/Музыка/Café Ünïcode 日本/"
out="$scratch/MP3 ✓/"
mkdir -p "$pf" "$in" "$out"
cp -r "$program_folder"/{FLAC,OGG,APE,Lame} "$pf"
tone "$scratch/tone.wav" 2.5
flac --silent -o "${in}Звезда ü 日本.flac" "$scratch/tone.wav"
oggenc --quiet -o "${in}Ñandú Кино ✓.ogg" "$scratch/tone.wav"
cp "$test_data/mac-399.ape" "${in}Трек é 日本.ape"

temp=$(winpath "${pf}Temp.wav")
# Source, its decoder's arguments (Temp.wav and the input file as Windows
# paths), the encoder's quality option.
convert() {
  local name=$1 quality=$2
  shift 2
  local stem=${name%.*}
  rm -f "${pf}Temp.wav"
  local status=0
  wine_tool "$scratch/decoder.log" "$@" || status=$?
  if [ ! -s "${pf}Temp.wav" ]; then
    fail "$name: the decoder wrote no Temp.wav (status $status)"
    tail -n 5 "$scratch/decoder.log"
    return
  fi
  local source_samples
  source_samples=$(samples "$in$name")
  [ "$(samples "${pf}Temp.wav")" = "$source_samples" ] ||
    fail "$name: Temp.wav holds $(samples "${pf}Temp.wav") samples, the source $source_samples"
  status=0
  wine_tool "$scratch/encoder.log" "${pf}Lame/lame.exe" -m j -p -q 0 -V "$quality" --vbr-new \
    "$temp" "$(winpath "$out$stem.mp3")" || status=$?
  if [ ! -s "$out$stem.mp3" ]; then
    fail "$name: lame wrote no $stem.mp3 (status $status)"
    tail -n 5 "$scratch/encoder.log"
    return
  fi
  [ "$(samples "$out$stem.mp3")" = "$source_samples" ] ||
    fail "$name: $stem.mp3 decodes to $(samples "$out$stem.mp3") samples, the source $source_samples"
  # lame's console shows the names in the console's code page (with no
  # console, the ANSI code page 1252), not as their UTF-8 bytes.
  local shown
  shown=$(printf '%s' "$(winpath "$out$stem.mp3")" | iconv -f UTF-8 -t CP1252//TRANSLIT)
  LC_ALL=C grep -aqF -- "$shown" "$scratch/encoder.log" ||
    fail "$name: lame's console does not show $stem.mp3 in code page 1252: $(grep -a -A1 '^Encoding Z' "$scratch/encoder.log" | tr -d '\r')"
}

name="Звезда ü 日本.flac"
convert "$name" 0 "${pf}FLAC/flac.exe" -d "$(winpath "$in$name")" -o "$temp"
# -w names the output file, as the Windows command line passes it.
name="Ñandú Кино ✓.ogg"
convert "$name" 1 "${pf}OGG/oggdec.exe" -w "$temp" "$(winpath "$in$name")"
# Our adapter, which decodes with the ffmpeg.exe beside it.
name="Трек é 日本.ape"
convert "$name" 0 "${pf}APE/MAC.exe" "$(winpath "$in$name")" "$temp" -d
# The formats beyond the window's, made here by ffmpeg, through the same
# adapter: the ffmpeg.exe beside it has their demuxers and decoders, and
# goes by the codec a file holds (ALAC and AAC under .m4a alike).
for made in "Трек alac.m4a:-c:a alac" "Трек aac.m4a:-c:a aac" "Трек.mp4:-c:a alac" \
  "Трек.wv:-c:a wavpack" "Трек.wav:-c:a pcm_s24le" "Трек.aiff:-c:a pcm_s16be" \
  "Трек.opus:-c:a libopus"; do
  name=${made%%:*}
  read -ra codec <<<"${made#*:}"
  ffmpeg -v error -nostdin -i "$scratch/tone.wav" "${codec[@]}" "$in$name" ||
    fail "ffmpeg could not make $name"
  convert "$name" 0 "${pf}APE/MAC.exe" "$(winpath "$in$name")" "$temp" -d
done

# Paths past 260 characters, as they are and in the long-path form: each tool
# reads and writes the whole name, and nothing else. A tool that cannot open
# its file fails, and writes nothing anywhere.
deep="$scratch/Deep"
for i in 1 2 3 4 5 6 7 8; do deep="$deep/Folder of thirty-four characters $i"; done
mkdir -p "$deep"
cp "${in}Звезда ü 日本.flac" "$deep/Трек.flac"
cp "${in}Ñandú Кино ✓.ogg" "$deep/Трек.ogg"
cp "${in}Трек é 日本.ape" "$deep/Трек.ape"
[ "${#deep}" -gt 300 ] || fail "the deep folder's path has only ${#deep} characters"
samples_of_source=$(samples "$deep/Трек.flac")

# Every file below the scratch folder but the tools' logs, sorted.
files() { find "$scratch" -type f ! -name tool.log -printf '%p\n' | LC_ALL=C sort; }

# Asserts that the files made since `files_before` are exactly the ones named
# (a tool may give its file the source's time, so times cannot tell).
only_new() {
  local made expected
  made=$(comm -13 <(printf '%s\n' "$files_before") <(files))
  expected=$(printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort)
  [ "$made" = "$expected" ] || fail "$what: made [$made], not [$expected]"
}

# One run of a tool: what WHAT describes, the files it must make, its command.
#   tool_run WHAT EXPECT_STATUS MADE... -- PROGRAM ARGS...
tool_run() {
  what=$1
  local expect=$2 made=() status=0
  shift 2
  while [ "$1" != -- ]; do made+=("$1"); shift; done
  shift
  files_before=$(files)
  wine_tool "$scratch/tool.log" "$@" || status=$?
  if [ "$expect" = 0 ]; then
    [ "$status" -eq 0 ] || { fail "$what: status $status"; tail -n 3 "$scratch/tool.log"; }
  else
    [ "$status" -ne 0 ] || fail "$what: status 0 for a file it cannot write"
  fi
  only_new "${made[@]}"
}

for form in plain long; do
  at() { if [ "$form" = long ]; then printf '\\\\?\\%s' "$(winpath "$1")"; else winpath "$1"; fi; }
  wav="$deep/Temp $form.wav"
  mp3="$deep/Трек $form.mp3"
  for decoder in flac ogg ape; do
    rm -f "$wav"
    case $decoder in
      flac) tool_run "flac.exe, $form paths" 0 "$wav" -- "${pf}FLAC/flac.exe" -d "$(at "$deep/Трек.flac")" -o "$(at "$wav")" ;;
      ogg) tool_run "oggdec.exe, $form paths" 0 "$wav" -- "${pf}OGG/oggdec.exe" -w "$(at "$wav")" "$(at "$deep/Трек.ogg")" ;;
      ape) tool_run "MAC.exe, $form paths" 0 "$wav" -- "${pf}APE/MAC.exe" "$(at "$deep/Трек.ape")" "$(at "$wav")" -d ;;
    esac
    [ -s "$wav" ] && [ "$(samples "$wav")" = "$(samples "$deep/Трек.$decoder")" ] ||
      fail "$decoder, $form paths: the WAV file does not hold the source's samples"
  done
  tool_run "lame.exe, $form paths" 0 "$mp3" -- "${pf}Lame/lame.exe" -m j -p -q 0 -V 0 --vbr-new \
    "$(at "$wav")" "$(at "$mp3")"
  [ "$(samples "$mp3")" = "$(samples "$wav")" ] || fail "lame.exe, $form paths: the MP3 does not decode to the WAV's samples"
  # Into a folder that is not there: a failure, and no file anywhere.
  missing="$deep/Missing/Temp.wav"
  tool_run "flac.exe into a missing folder, $form" 1 -- "${pf}FLAC/flac.exe" -d "$(at "$deep/Трек.flac")" -o "$(at "$missing")"
  tool_run "oggdec.exe into a missing folder, $form" 1 -- "${pf}OGG/oggdec.exe" -w "$(at "$missing")" "$(at "$deep/Трек.ogg")"
  tool_run "MAC.exe into a missing folder, $form" 1 -- "${pf}APE/MAC.exe" "$(at "$deep/Трек.ape")" "$(at "$missing")" -d
  tool_run "lame.exe into a missing folder, $form" 1 -- "${pf}Lame/lame.exe" -m j -p -q 0 -V 0 --vbr-new \
    "$(at "$wav")" "$(at "$deep/Missing/Трек.mp3")"
done
[ "$samples_of_source" -gt 0 ] || fail "the deep sources hold no samples"

finish "flac.exe, oggdec.exe, MAC.exe and lame.exe convert names in any script and paths past 260 characters"
