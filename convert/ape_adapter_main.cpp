// APE/mac of a POSIX build where no Monkey's Audio tool is installed: takes
// the decoder's command line "mac INPUT OUTPUT -d" and has ffmpeg (found on
// PATH when it runs) decode INPUT into the WAV file OUTPUT.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace {

constexpr int kUsage = 2;
constexpr int kNoDecoder = 127;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::string_view(argv[3]) != "-d") {
    std::fputs("usage: mac INPUT OUTPUT -d\n", stderr);
    return kUsage;
  }
  const std::optional<std::string> ffmpeg = korvane::FindProgramOnPath("ffmpeg");
  if (!ffmpeg) {
    std::fputs("mac: ffmpeg not found on PATH; it is needed to decode Monkey's Audio files\n",
               stderr);
    return kNoDecoder;
  }
  // "file:" keeps ffmpeg from reading a name as an option ("-x.ape") or as
  // another protocol ("http:..."); -nostdin keeps it off our console.
  const std::string input = std::string("file:") + argv[1];
  const std::string output = std::string("file:") + argv[2];
  const auto runner = korvane::CreateNativeProcessRunner();
  const std::optional<int> status =
      runner->RunAndWait(korvane::PlainArguments({*ffmpeg, "-nostdin", "-y", "-i", input, output}));
  if (!status) {
    std::fprintf(stderr, "mac: %s cannot be started\n", ffmpeg->c_str());
    return kNoDecoder;
  }
  return *status;
}
