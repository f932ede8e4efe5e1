// The tools of a Windows build: the console programs shipped in subfolders
// of the program folder.
#include "convert/tools.h"

namespace korvane {

// The Windows oggdec names its output file with "-w"; the POSIX table uses
// "-o" in the same place, every other argument being the same.
const ToolTable& Tools() {
  static constexpr ToolTable kTable{
      .flac = "FLAC\\flac.exe",
      .oggdec = "OGG\\oggdec.exe",
      .mac = "APE\\MAC.exe",
      .lame = "Lame\\lame.exe",
      .oggdec_output_option = "-w",
      // Each conversion decodes into a WAV file of its own: no pipe yet.
      .flac_pipes = false,
      .oggdec_pipes = false,
      .mac_pipes = false,
  };
  return kTable;
}

}  // namespace korvane
