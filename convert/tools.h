// Where the external tools sit below the tools folder, the one option
// whose spelling differs between the platforms' builds of a tool, and which
// decoders can hand the encoder their WAV stream through a pipe.
#pragma once

#include <string_view>

namespace korvane {

struct ToolTable {
  // Paths below the tools folder (the program folder but in an installed
  // copy), with this platform's separator.
  std::string_view flac;    // the FLAC tool, used to decode
  std::string_view oggdec;  // the Ogg Vorbis decoder
  std::string_view mac;     // the Monkey's Audio tool, used to decode
  std::string_view lame;    // the LAME MP3 encoder
  // The Ogg Vorbis decoder's option that names its output file.
  std::string_view oggdec_output_option;
  // Whether the decoder, given kStandardStream where its WAV file's path
  // stands, writes the WAV stream to its standard output, and the encoder,
  // given it in its input's place, reads that stream from its standard input
  // and makes the same MP3 as from the file. Only then may a conversion run
  // through a pipe.
  bool flac_pipes;
  bool oggdec_pipes;
  bool mac_pipes;
};

// The WAV file's name that means standard output to a decoder and standard
// input to the encoder.
inline constexpr std::string_view kStandardStream = "-";

// The tools of this platform (one table per OS, picked by the build).
const ToolTable& Tools();

// The decoders' output, in the folder of Temp.wav; one name shared by every
// conversion.
inline constexpr std::string_view kTempWav = "Temp.wav";

}  // namespace korvane
