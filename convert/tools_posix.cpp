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
  };
  return kTable;
}

}  // namespace korvane
