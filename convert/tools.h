// Where the external tools sit below the program folder, and the one option
// whose spelling differs between the platforms' builds of a tool.
#pragma once

#include <string_view>

namespace korvane {

struct ToolTable {
  // Paths below the program folder, with this platform's separator.
  std::string_view flac;    // the FLAC tool, used to decode
  std::string_view oggdec;  // the Ogg Vorbis decoder
  std::string_view mac;     // the Monkey's Audio tool, used to decode
  std::string_view lame;    // the LAME MP3 encoder
  // The Ogg Vorbis decoder's option that names its output file.
  std::string_view oggdec_output_option;
};

// The tools of this platform (one table per OS, picked by the build).
const ToolTable& Tools();

// The decoders' output, in the program folder; one name shared by every
// conversion.
inline constexpr std::string_view kTempWav = "Temp.wav";

}  // namespace korvane
