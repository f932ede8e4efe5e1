// The Monkey's Audio adapter, APE/mac of POSIX builds where no Monkey's Audio
// tool is installed and APE\MAC.exe of Windows builds: takes the decoder's
// command line "mac INPUT OUTPUT -d" and has ffmpeg decode INPUT into the WAV
// file OUTPUT. The ffmpeg beside the adapter (shipped with Windows builds)
// comes first, then the first one on PATH.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "convert/tools.h"
#include "platform/io_error.h"
#include "platform/process.h"
#include "platform/program_arguments.h"
#include "platform/program_folder.h"

namespace {

constexpr int kUsage = 2;
constexpr int kNoDecoder = 127;

// Runs `ffmpeg` with `arguments` after it; nullopt when it cannot be started.
std::optional<int> RunDecoder(korvane::ProcessRunner& runner, const std::string& ffmpeg,
                              const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{ffmpeg};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runner.RunAndWait(argv);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = korvane::ProgramArguments(argc, argv);
  if (args.size() != 4 || args[3] != "-d") {
    std::fputs("usage: mac INPUT OUTPUT -d\n", stderr);
    return kUsage;
  }
  // "file:" keeps ffmpeg from reading a name as an option ("-x.ape") or as
  // another protocol ("http:..."); -nostdin keeps it off our console.
  const std::vector<std::string> arguments{"-nostdin", "-y", "-i", "file:" + args[1],
                                           "file:" + args[2]};
  const std::string name(korvane::Tools().ape_decoder);
  const auto runner = korvane::CreateNativeProcessRunner();

  std::optional<int> status;
  try {
    status = RunDecoder(*runner, korvane::ProgramFolder() + name, arguments);
  } catch (const korvane::IoError&) {
    // Where the adapter sits is unknown: only PATH is left to try.
  }
  if (status) return *status;

  const std::optional<std::string> on_path = korvane::FindProgramOnPath(name);
  if (!on_path) {
    std::fprintf(stderr,
                 "mac: %s is neither beside this program nor on PATH; "
                 "it is needed to decode Monkey's Audio files\n",
                 name.c_str());
    return kNoDecoder;
  }
  status = RunDecoder(*runner, *on_path, arguments);
  if (!status) {
    std::fprintf(stderr, "mac: %s cannot be started\n", on_path->c_str());
    return kNoDecoder;
  }
  return *status;
}
