// The tools of a POSIX build: the distribution's programs, linked (or, for
// Monkey's Audio, adapted) into subfolders of the program folder; each
// decoder is its row's POSIX one.
#include "convert/tools.h"

namespace korvane {

DecoderTool DecoderOf(const TrackKindRow& row) {
  const DecoderSpec& spec = row.posix;
  // Our Monkey's Audio adapter has ffmpeg write to its standard output; an
  // installed Monkey's Audio tool, which takes the adapter's place, is not
  // known to do so: it keeps a WAV file.
  const bool pipes = spec.pipes == Pipes::kAlways ||
                     (spec.pipes == Pipes::kWhenOurAdapter && KORVANE_MAC_IS_ADAPTER != 0);
  return {spec.tool, spec.arguments, pipes};
}

std::string_view EncoderTool() { return "Lame/lame"; }

}  // namespace korvane
