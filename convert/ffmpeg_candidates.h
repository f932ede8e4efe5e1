// Where the decoding adapter finds the ffmpeg that it decodes with.
#pragma once

#include <string>
#include <vector>

namespace korvane {

// The programs to try, in order, for an adapter in `adapter_folder` (ending in
// the path separator): first the ffmpeg beside the adapter (a Windows program
// folder ships one in APE\), then one that the system finds on PATH. An empty
// `adapter_folder` (the system could not tell it) leaves only PATH.
std::vector<std::string> FfmpegCandidates(const std::string& adapter_folder);

}  // namespace korvane
