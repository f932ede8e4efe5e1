// The tools of a POSIX build: the distribution's programs, linked (or, for
// Monkey's Audio, adapted) into subfolders of the program folder.
#include "convert/tools.h"

namespace korvane {

// Every argument follows the Windows command lines except one: oggdec of
// vorbis-tools on Linux has no "-w" and names its output file with "-o"
// (placed where "-w" stands, before the output path).
const ToolTable& Tools() {
  static constexpr ToolTable kTable{
      .flac = "FLAC/flac",
      .oggdec = "OGG/oggdec",
      .mac = "APE/mac",
      .lame = "Lame/lame",
      .oggdec_output_option = "-o",
      // flac -o -, oggdec -o - and lame's "-" input are the distribution's
      // own; our Monkey's Audio adapter has ffmpeg write to its standard
      // output. An installed Monkey's Audio tool, which takes the adapter's
      // place, is not known to do so: it keeps a WAV file.
      .flac_pipes = true,
      .oggdec_pipes = true,
      .mac_pipes = KORVANE_MAC_IS_ADAPTER != 0,
  };
  return kTable;
}

}  // namespace korvane
