// The decoding adapter over ffmpeg, for every kind of track that has no
// tool of its own (convert/track_kinds.h): FFmpeg/decode of POSIX builds
// (and APE/mac where no Monkey's Audio tool is installed), APE\MAC.exe of
// Windows builds. Takes the decoder's command line "INPUT OUTPUT -d" and has
// ffmpeg decode INPUT into the WAV file OUTPUT, or to its standard output
// when OUTPUT is "-", ending with ffmpeg's status. ffmpeg learns the codec
// from the file (ALAC or AAC in an MP4 file alike), not from its name.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "convert/ffmpeg_candidates.h"
#include "platform/io_error.h"
#include "platform/process.h"
#include "platform/program_arguments.h"
#include "platform/program_folder.h"

namespace {

constexpr int kUsage = 2;
constexpr int kNoDecoder = 127;

// The adapter's own folder; empty when the system cannot tell.
std::string AdapterFolder() {
  try {
    return korvane::ProgramFolder();
  } catch (const korvane::IoError&) {
    return {};
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = korvane::ProgramArguments(argc, argv);
  if (args.size() != 4 || args[3] != "-d") {
    std::fputs("usage: decode INPUT OUTPUT -d\n", stderr);
    return kUsage;
  }
  const std::string folder = AdapterFolder();
  const auto runner = korvane::CreateNativeProcessRunner();
  for (const std::string& ffmpeg : korvane::FfmpegCandidates(folder)) {
    // "file:" keeps ffmpeg from reading a name as an option ("-x.ape") or as
    // another protocol ("http:..."); -nostdin keeps it off our console.
    // ffmpeg inherits our standard output: a pipe's end, for "-". A WAV
    // stream there cannot have its length filled in afterwards; the encoder
    // reads on to the stream's end all the same.
    // The output format is named: ffmpeg would take it from the output's
    // extension, and a file of the run's own is named ".tmp" (or /dev/fd/3).
    std::vector<std::string> command = {ffmpeg, "-nostdin", "-y", "-i", "file:" + args[1],
                                        "-f",   "wav"};
    command.push_back(args[2] == "-" ? "pipe:1" : "file:" + args[2]);
    const std::optional<int> status = runner->RunAndWait(korvane::PlainArguments(command));
    if (status) return *status;
  }
  std::fputs(
      "decode: no ffmpeg beside this program or on PATH; it is needed to decode "
      "this track\n",
      stderr);
  return kNoDecoder;
}
