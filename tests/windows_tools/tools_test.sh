#!/usr/bin/env bash
# The tools of the Windows program folder under Wine, each started with the
# arguments of its conversion command line, on files whose names hold
# Cyrillic, accented Latin and characters outside the ANSI code pages, from a
# program folder whose path holds blanks. Every decoder's Temp.wav and every
# MP3 must decode (with the Linux tools) to exactly the source's samples.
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

finish "flac.exe, oggdec.exe, MAC.exe and lame.exe convert names in any script"
