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
      // flac.exe, oggdec.exe and lame.exe write and read "-" in binary mode.
      // MAC.exe hands its decoding on to a program of its own, which gets
      // no pipe: it keeps a WAV file.
      .flac_pipes = true,
      .oggdec_pipes = true,
      .mac_pipes = false,
  };
  return kTable;
}

}  // namespace korvane
