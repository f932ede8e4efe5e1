// The decoding adapter's ffmpeg on POSIX: beside it, else on PATH.
#include <utility>

#include "convert/ffmpeg_candidates.h"
#include "platform/process.h"

namespace korvane {

std::vector<std::string> FfmpegCandidates(const std::string& adapter_folder) {
  std::vector<std::string> candidates;
  if (!adapter_folder.empty()) candidates.push_back(adapter_folder + "ffmpeg");
  if (auto on_path = FindProgramOnPath("ffmpeg")) candidates.push_back(std::move(*on_path));
  return candidates;
}

}  // namespace korvane
