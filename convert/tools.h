// The tools a build runs: the encoder's path, and each converted kind's
// decoder (its row of the table of track kinds, convert/track_kinds.h) as
// this platform's build has it.
#pragma once

#include <string_view>

#include "convert/track_kinds.h"

namespace korvane {

// A converted kind's decoder on this platform.
struct DecoderTool {
  // Its path below the tools folder (the program folder but in an installed
  // copy), with this platform's separator.
  std::string_view tool;
  // Its arguments after the tool (DecoderSpec::arguments).
  std::string_view arguments;
  // Whether the decoder, given kStandardStream where its WAV file's path
  // stands, writes the WAV stream to its standard output, and the encoder,
  // given it in its input's place, reads that stream from its standard input
  // and makes the same MP3 as from the file. Only then may a conversion run
  // through a pipe.
  bool pipes = false;
};

// The decoder of the converted kind `row` on this platform (one body per
// OS, picked by the build). A copied kind has none: its tool is empty.
DecoderTool DecoderOf(const TrackKindRow& row);

// The LAME MP3 encoder's path below the tools folder.
std::string_view EncoderTool();

// The WAV file's name that means standard output to a decoder and standard
// input to the encoder.
inline constexpr std::string_view kStandardStream = "-";

// The decoders' output, in the folder of Temp.wav; one name shared by every
// conversion.
inline constexpr std::string_view kTempWav = "Temp.wav";

}  // namespace korvane
