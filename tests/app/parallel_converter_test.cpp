// The parallel converter against stand-in tools: one job runs the window's
// command lines, a tool that cannot start ends the run at its own track, and
// a stop leaves no file that no call took.
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/parallel_converter.h"
#include "app/pipeline_converter.h"
#include "convert/tool_runner.h"
#include "platform/file_system.h"
#include "platform/stoppable_process.h"
#include "tests/support/recording_display.h"
#include "tests/support/stand_in_tool.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::StandIn;
using testing::TempTree;
using Argvs = std::vector<std::vector<std::string>>;

// The temporary names differ from call to call by their counter.
Argvs Normalised(Argvs argvs) {
  const std::regex counter(R"(\.korvane-[0-9]+-[0-9]+\.tmp)");
  for (auto& argv : argvs) {
    for (std::string& a : argv) a = std::regex_replace(a, counter, ".korvane-N.tmp");
  }
  return argvs;
}

class ParallelConverterTest : public ::testing::Test {
 protected:
  ParallelConverterTest() {
    tree_.Folder("Music");
    tree_.Folder("MP3");
    tree_.Folder("Prog");
    for (const char* rel : {"Prog/FLAC/flac", "Prog/APE/mac", "Prog/Lame/lame"}) {
      StandIn::Install(tree_.Path(rel));
    }
    stand_in_.Behave("flac", "fresh write=4");
    stand_in_.Behave("oggdec", "fresh write=2");
    stand_in_.Behave("mac", "fresh write=2");
    stand_in_.Behave("lame", "write=-1");
  }

  PlannedConversion Track(TrackKind kind, const std::string& name) {
    static const char* const kExt[] = {".flac", ".ogg", ".ape"};
    tree_.File("Music/" + name + kExt[static_cast<int>(kind)], "track");
    return {kind, in_ + name + kExt[static_cast<int>(kind)], out_ + name + ".mp3"};
  }

  bool Convert(TrackConverter& converter, const PlannedConversion& c) {
    return converter.Convert(c.kind, c.input_file, c.output_file, *log_, display_);
  }

  std::vector<std::string> OutputFiles() const { return tree_.List("MP3"); }

  TempTree tree_;
  StandIn stand_in_{tree_.Path("record")};
  std::string pf_ = tree_.Path("Prog/");
  std::string in_ = tree_.Path("Music/");
  std::string out_ = tree_.Path("MP3/");
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
  std::unique_ptr<StoppableProcessRunner> runner_ = CreateStoppableProcessRunner();
  std::unique_ptr<TextWriter> log_ = fs_->CreateTextFile(tree_.Path("log.txt"));
  testing::RecordingDisplay display_;
};

TEST_F(ParallelConverterTest, OneJobRunsTheWindowsCommandLinesAndMoreDecodeBesideTheirOutput) {
  StandIn::Install(tree_.Path("Prog/OGG/oggdec"));
  for (const TrackKind kind : {TrackKind::kFlac, TrackKind::kOgg, TrackKind::kApe}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const PlannedConversion track = Track(kind, "01 Song");
    PipelineConverter window(*fs_, *runner_, pf_);
    stand_in_.Forget();
    ASSERT_TRUE(Convert(window, track));
    const Argvs window_argvs = Normalised(stand_in_.Argvs());
    ASSERT_EQ(window_argvs.size(), 2U);
    fs_->DeleteFile(track.output_file);

    ParallelConverter one(*fs_, *runner_, pf_, 1);
    stand_in_.Forget();
    one.Plan({track});
    ASSERT_TRUE(Convert(one, track));
    EXPECT_EQ(Normalised(stand_in_.Argvs()), window_argvs);
    EXPECT_EQ(tree_.Read("MP3/01 Song.mp3"), StandIn::kOutput);
    fs_->DeleteFile(track.output_file);

    // Side by side, each decodes into a file of its own beside its output.
    ParallelConverter three(*fs_, *runner_, pf_, 3);
    stand_in_.Forget();
    three.Plan({track});
    ASSERT_TRUE(Convert(three, track));
    const Argvs argvs = Normalised(stand_in_.Argvs());
    ASSERT_EQ(argvs.size(), 2U);
    const std::string own_wav = out_ + ".korvane-N.tmp.wav";
    EXPECT_NE(std::find(argvs[0].begin(), argvs[0].end(), own_wav), argvs[0].end());
    EXPECT_NE(std::find(argvs[1].begin(), argvs[1].end(), own_wav), argvs[1].end());
    EXPECT_EQ(tree_.Read("MP3/01 Song.mp3"), StandIn::kOutput);
    fs_->DeleteFile(track.output_file);
    EXPECT_EQ(OutputFiles(), std::vector<std::string>());
    EXPECT_FALSE(tree_.Exists("Prog/Temp.wav"));
  }
}

TEST_F(ParallelConverterTest, ToolThatCannotStartEndsTheRunAtItsTrackAndNothingAfterItStays) {
  // No Ogg Vorbis decoder in the program folder.
  const std::vector<PlannedConversion> plan = {
      Track(TrackKind::kFlac, "a"), Track(TrackKind::kOgg, "b"), Track(TrackKind::kFlac, "c"),
      Track(TrackKind::kFlac, "d")};
  {
    ParallelConverter converter(*fs_, *runner_, pf_, 4);
    converter.Plan(plan);
    EXPECT_TRUE(Convert(converter, plan[0]));
    EXPECT_THROW(Convert(converter, plan[1]), ToolStartError);
  }
  log_.reset();
  const std::string log = tree_.Read("log.txt");
  EXPECT_EQ(log.rfind("Impossible: \"\"" + pf_ + "OGG/oggdec\"", 0), 0U) << log;
  EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;  // that line alone
  // What the tracks after it made is gone with the converter.
  EXPECT_EQ(OutputFiles(), std::vector<std::string>{"MP3/a.mp3"});
}

TEST_F(ParallelConverterTest, TrackAskedForPastOneWhoseToolCannotStartIsConvertedInTheCall) {
  // A run that passes over the failed track (as it does for one it does not
  // transfer after all) and asks for the next one gets it, with no wait
  // without end for a worker that will never start it.
  const std::vector<PlannedConversion> plan = {Track(TrackKind::kOgg, "b"),
                                               Track(TrackKind::kFlac, "c")};
  ParallelConverter converter(*fs_, *runner_, pf_, 1);
  converter.Plan(plan);
  EXPECT_TRUE(Convert(converter, plan[1]));
  EXPECT_EQ(tree_.Read("MP3/c.mp3"), StandIn::kOutput);
}

TEST_F(ParallelConverterTest, StopEndsTheWaitStopsTheToolsAndRemovesWhatNoCallTook) {
  StandIn::Install(tree_.Path("Prog/OGG/oggdec"));
  stand_in_.Behave("oggdec", "sleep=20000 fresh write=2");
  const std::vector<PlannedConversion> plan = {
      Track(TrackKind::kOgg, "a"), Track(TrackKind::kFlac, "b"), Track(TrackKind::kFlac, "c")};
  const auto start = std::chrono::steady_clock::now();
  ParallelConverter converter(*fs_, *runner_, pf_, 3);
  converter.Plan(plan);
  // b and c are converted while a's decoder sleeps; then the user stops.
  std::thread user([&] {
    std::size_t encoders = 0;
    while (encoders < 2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      encoders = 0;
      for (const auto& argv : stand_in_.Argvs()) encoders += argv[0].ends_with("/lame") ? 1 : 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    converter.Stop();
    runner_->StopAll();
  });
  EXPECT_THROW(Convert(converter, plan[0]), RunInterrupted);
  user.join();
  converter.Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(OutputFiles(), std::vector<std::string>());
  EXPECT_THROW(Convert(converter, plan[1]), RunInterrupted);
}

}  // namespace
}  // namespace korvane
