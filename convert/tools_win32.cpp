// The tools of a Windows build: the console programs shipped in subfolders
// of the program folder; each decoder is its row's Windows one.
#include "convert/tools.h"

namespace korvane {

DecoderTool DecoderOf(const TrackKindRow& row) {
  const DecoderSpec& spec = row.win32;
  // Every tool of the program folder is the one shipped with it, so a
  // decoder that may pipe when it is ours does: it is.
  return {spec.tool, spec.arguments, spec.pipes != Pipes::kNever};
}

std::string_view EncoderTool() { return "Lame\\lame.exe"; }

}  // namespace korvane
