// The decoding adapter's ffmpeg on Windows: APE\ffmpeg.exe beside it,
// else the one the system's own search finds for a name without a folder.
#include "convert/ffmpeg_candidates.h"

namespace korvane {

std::vector<std::string> FfmpegCandidates(const std::string& adapter_folder) {
  if (adapter_folder.empty()) return {"ffmpeg.exe"};
  return {adapter_folder + "ffmpeg.exe", "ffmpeg.exe"};
}

}  // namespace korvane
