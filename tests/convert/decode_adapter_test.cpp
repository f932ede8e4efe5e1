// The decoding adapter of POSIX builds: its command line, the ffmpeg call it
// makes and the statuses it ends with.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "tests/support/stand_in_tool.h"
#include "tests/support/temp_tree.h"
#include "tests/support/wav_file.h"

namespace korvane {
namespace {

using testing::ScopedEnv;
using testing::StandIn;
using testing::TempTree;

class DecodeAdapterTest : public ::testing::Test {
 protected:
  std::optional<int> Adapter(const std::vector<std::string>& args) {
    std::vector<std::string> argv{KORVANE_DECODE_ADAPTER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return runner_->RunAndWait(PlainArguments(argv));
  }

  TempTree tree_;
  std::unique_ptr<ProcessRunner> runner_ = CreateNativeProcessRunner();
  std::string in_ = tree_.Path("Music dir/-x \"Live\".ape");
  std::string out_ = tree_.Path("Conv dir/Temp.wav");
};

TEST_F(DecodeAdapterTest, AnythingButInputOutputAndDecodeIsAUsageError) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {in_, out_}, {in_, out_, "-c"}, {in_, out_, "-d", "extra"}, {"-d", in_, out_}};
  for (const auto& args : cases) {
    EXPECT_EQ(Adapter(args), 2);
  }
}

TEST_F(DecodeAdapterTest, HandsBothFilesToFfmpegAndEndsWithItsStatus) {
  StandIn stand_in(tree_.Path("record"));
  StandIn::Install(tree_.Path("bin dir/ffmpeg"));
  const ScopedEnv path("PATH", tree_.Path("bin dir"));
  stand_in.Behave("ffmpeg", "exit=5");
  // ffmpeg is told the format: "-" is standard output, and a file of a
  // run's own is named ".tmp".
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {out_, {"-f", "wav", "file:" + out_}},
      {"-", {"-f", "wav", "pipe:1"}},
  };
  for (const auto& [output, ffmpeg_output] : cases) {
    SCOPED_TRACE(output);
    stand_in.Forget();
    EXPECT_EQ(Adapter({in_, output, "-d"}), 5);
    std::vector<std::string> argv = {tree_.Path("bin dir/ffmpeg"), "-nostdin", "-y", "-i",
                                     "file:" + in_};
    argv.insert(argv.end(), ffmpeg_output.begin(), ffmpeg_output.end());
    EXPECT_EQ(stand_in.Argvs(), std::vector<std::vector<std::string>>{argv});
  }
}

TEST_F(DecodeAdapterTest, TheFfmpegBesideTheAdapterComesBeforePath) {
  // A copy of the adapter in a folder of its own, as APE\MAC.exe of a
  // Windows program folder sits beside its ffmpeg.
  const std::string adapter = tree_.Path("Program dir/APE/mac");
  tree_.Folder("Program dir/APE");
  std::filesystem::copy_file(KORVANE_DECODE_ADAPTER_PATH, adapter);
  StandIn stand_in(tree_.Path("record"));
  StandIn::Install(tree_.Path("Program dir/APE/ffmpeg"));
  StandIn::Install(tree_.Path("bin dir/ffmpeg"));
  const ScopedEnv path("PATH", tree_.Path("bin dir"));
  stand_in.Behave("ffmpeg", "exit=3");

  EXPECT_EQ(runner_->RunAndWait(PlainArguments({adapter, in_, out_, "-d"})), 3);
  const auto argvs = stand_in.Argvs();
  ASSERT_EQ(argvs.size(), 1u);
  EXPECT_EQ(argvs[0].front(), tree_.Path("Program dir/APE/ffmpeg"));
}

TEST_F(DecodeAdapterTest, MissingFfmpegFails) {
  tree_.Folder("empty");
  const ScopedEnv path("PATH", tree_.Path("empty"));
  const std::optional<int> status = Adapter({in_, out_, "-d"});
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
}

TEST_F(DecodeAdapterTest, DecodesWithTheRealFfmpeg) {
  if (!FindProgramOnPath("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  // No installed program writes Monkey's Audio, so WAV data under an .ape
  // name stands in for a track: ffmpeg goes by the content, not the name.
  tree_.File("Music dir/-x \"Live\".ape", testing::WavBytes(200));
  tree_.Folder("Conv dir");
  // Temp.wav, and a WAV file of a run's own, whose name tells no format.
  for (const std::string& out : {out_, tree_.Path("Conv dir/.korvane-0123456789abcdef.tmp")}) {
    SCOPED_TRACE(out);
    EXPECT_EQ(Adapter({in_, out, "-d"}), 0);
    const std::string wav = testing::ReadFile(out);
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
  }
}

}  // namespace
}  // namespace korvane
