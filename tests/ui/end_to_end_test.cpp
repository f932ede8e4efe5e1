// A whole synchronisation with the real decoders and encoder: the program's
// converter, the native file and process services, a recording window and
// shell. Skipped when one of the tools is not installed.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/tool_runner.h"
#include "engine/sync_run.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "tests/support/recording_display.h"
#include "tests/support/temp_tree.h"
#include "tests/support/wav_file.h"
#include "ui/pipeline_converter.h"

namespace korvane {
namespace {

using testing::ReadFile;
using testing::RecordingDisplay;
using testing::TempTree;

class RecordingShell : public Shell {
 public:
  void OpenDocument(const std::string& path) override { opened.push_back(path); }
  std::vector<std::string> opened;
};

// The file's lines, each of which must end in CR LF.
std::vector<std::string> LogLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

const std::vector<std::string> kQuietRunLog = {
    "1/5: Analyzing folders structure...",
    "",
    "2/5: Removing folders from destination...",
    "",
    "3/5: Creating output directory tree...",
    "",
    "4/5: Deleting output files...",
    "",
    "5/5: Adding new files...",
};

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"flac", "oggenc", "oggdec", "lame", "ffmpeg"}) {
      const std::optional<std::string> path = FindProgramOnPath(name);
      if (!path) GTEST_SKIP() << name << " is not installed";
      tools_[name] = *path;
    }
  }

  // Runs a real tool; true when it ended with status 0.
  bool Tool(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), tools_.at(name));
    return runner_->RunAndWait(PlainArguments(args)) == 0;
  }

  // Every file below the output root with its content.
  std::map<std::string, std::string> OutputFiles() const {
    std::map<std::string, std::string> files;
    for (const std::string& rel : tree_.List("MP3 mirror")) {
      files[rel] = rel.back() == '/' ? "<folder>" : tree_.Read(rel);
    }
    return files;
  }

  TempTree tree_;
  std::map<std::string, std::string> tools_;
  std::unique_ptr<ProcessRunner> runner_ = CreateNativeProcessRunner();
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
};

TEST_F(EndToEndTest, ConvertsAndCopiesEveryTrackThenHasNothingLeftToDo) {
  // The program folder, its tools linked as a build links them.
  const std::string pf = tree_.Path("Program Files/Korvane/");
  tree_.Link("Program Files/Korvane/FLAC/flac", tools_.at("flac"));
  tree_.Link("Program Files/Korvane/OGG/oggdec", tools_.at("oggdec"));
  tree_.Link("Program Files/Korvane/Lame/lame", tools_.at("lame"));
  tree_.Link("Program Files/Korvane/APE/mac", KORVANE_APE_ADAPTER_PATH);

  const std::string in = tree_.Path("Music lib/");
  const std::string out = tree_.Path("MP3 mirror/");
  const std::string wav = tree_.Path("tone.wav");
  tree_.File("tone.wav", testing::WavBytes(300));
  tree_.Folder("Music lib/Artist/Album");
  tree_.Folder("Music lib/Vol. 2");
  ASSERT_TRUE(Tool("flac", {"--silent", "-o", in + "01.flac", wav}));
  ASSERT_TRUE(Tool("flac", {"--silent", "-o", in + "Artist/Album/01 Song.flac", wav}));
  ASSERT_TRUE(Tool("flac", {"--silent", "-o", in + "Vol. 2/Track.flac", wav}));
  ASSERT_TRUE(Tool("oggenc", {"--quiet", "-o", in + "Artist/Album/02 \"Quoted\" Song.ogg", wav}));
  ASSERT_TRUE(Tool("lame", {"--quiet", wav, in + "Artist/Song.mp3"}));
  tree_.File("Music lib/Artist/Other.wma", tree_.Read("Music lib/Artist/Song.mp3"));
  // Nothing installed writes Monkey's Audio; the adapter's ffmpeg goes by the
  // content, so WAV data under an .ape name takes the whole APE road.
  tree_.File("Music lib/Live.At.Home.ape", testing::WavBytes(300));
  tree_.File("Music lib/cover.jpg", "not a track");
  // Output that no input stands for.
  tree_.File("MP3 mirror/stale.mp3", "old");
  tree_.File("MP3 mirror/Gone/old.mp3", "old");

  // Input entry -> its file in the output tree; "" for no transfer.
  const std::map<std::string, std::string> transfers = {
      {"01.flac", "01.mp3"},
      {"Artist/Album/01 Song.flac", "Artist/Album/01 Song.mp3"},
      {"Vol. 2/Track.flac", "Vol. 2/Track.mp3"},
      {"Artist/Album/02 \"Quoted\" Song.ogg", "Artist/Album/02 \"Quoted\" Song.mp3"},
      {"Artist/Song.mp3", "Artist/Song.mp3"},
      {"Artist/Other.wma", "Artist/Other.wma"},
      {"Live.At.Home.ape", "Live.At.Home.mp3"},
      {"cover.jpg", ""},
  };

  PipelineConverter converter(*fs_, *runner_, pf);
  RecordingDisplay display;
  RecordingShell shell;
  Synchronizer sync(RunServices{*fs_, display, converter, shell, pf});
  ASSERT_EQ(sync.Run(in, out).outcome, RunOutcome::kCompleted);

  // The log, line by line, in the order in which the scan met the items.
  std::vector<std::string> expected = {
      "1/5: Analyzing folders structure...",
      "",
      "2/5: Removing folders from destination...",
      "Removing: Gone",
      "",
      "3/5: Creating output directory tree...",
  };
  const EntryList& entries = sync.InputStrings();
  std::vector<std::string> transfer_lines;
  std::size_t files = 0;
  for (std::size_t i = 0; i < entries.Count(); ++i) {
    const std::string& entry = entries[i];
    if (entries.IsFolder(i)) {
      expected.push_back("Creating: " + entry.substr(0, entry.size() - kFolderMarker.size()));
      continue;
    }
    ++files;
    const std::string& target = transfers.at(entry);
    if (target.empty()) continue;
    std::string line = "Transfering: " + in;
    line += entry;
    line += " to ";
    line += out;
    line += target;
    transfer_lines.push_back(line);
  }
  ASSERT_EQ(files, transfers.size());
  for (const char* line : {"", "4/5: Deleting output files..."}) expected.emplace_back(line);
  expected.push_back("Deleting: " + out + "stale.mp3");
  for (const char* line : {"", "5/5: Adding new files..."}) expected.emplace_back(line);
  expected.insert(expected.end(), transfer_lines.begin(), transfer_lines.end());
  EXPECT_EQ(LogLines(ReadFile(pf + "logfile.txt")), expected);
  // Set-up and stage 2: 6 lines, 3 folders created, stage 4: 5 lines, 7 transfers.
  EXPECT_EQ(expected.size(), 6u + 3u + 5u + 7u);

  EXPECT_TRUE(display.messages.empty()) << display.messages.front();
  EXPECT_EQ(shell.opened, std::vector<std::string>{pf + "logfile.txt"});
  EXPECT_FALSE(tree_.Exists("Program Files/Korvane/Temp.wav"));

  const std::vector<std::string> listing = {
      "MP3 mirror/01.mp3",
      "MP3 mirror/Artist/",
      "MP3 mirror/Artist/Album/",
      "MP3 mirror/Artist/Album/01 Song.mp3",
      "MP3 mirror/Artist/Album/02 \"Quoted\" Song.mp3",
      "MP3 mirror/Artist/Other.wma",
      "MP3 mirror/Artist/Song.mp3",
      "MP3 mirror/Live.At.Home.mp3",
      "MP3 mirror/Vol. 2/",
      "MP3 mirror/Vol. 2/Track.mp3",
  };
  EXPECT_EQ(tree_.List("MP3 mirror"), listing);
  EXPECT_EQ(tree_.Read("MP3 mirror/Artist/Other.wma"), tree_.Read("Music lib/Artist/Other.wma"));
  for (const char* mp3 :
       {"01.mp3", "Artist/Album/01 Song.mp3", "Artist/Album/02 \"Quoted\" Song.mp3",
        "Vol. 2/Track.mp3", "Live.At.Home.mp3", "Artist/Song.mp3"}) {
    SCOPED_TRACE(mp3);
    const std::string check = tree_.Path("check.wav");
    std::filesystem::remove(check);
    EXPECT_TRUE(Tool("lame", {"--quiet", "--decode", out + mp3, check}));
    EXPECT_GT(ReadFile(check).size(), 44u * 100);  // far more than a WAV header
  }

  // The second run finds every counterpart: nothing to transfer or delete.
  const std::map<std::string, std::string> before = OutputFiles();
  RecordingDisplay display2;
  RecordingShell shell2;
  Synchronizer again(RunServices{*fs_, display2, converter, shell2, pf});
  ASSERT_EQ(again.Run(in, out).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(LogLines(ReadFile(pf + "logfile.txt")), kQuietRunLog);
  EXPECT_EQ(OutputFiles(), before);
  EXPECT_TRUE(display2.messages.empty());
}

TEST_F(EndToEndTest, MissingEncoderEndsTheRunWithItsCommandLineAndKeepsTempWav) {
  const std::string pf = tree_.Path("prog/");
  tree_.Link("prog/FLAC/flac", tools_.at("flac"));  // no Lame/lame
  const std::string in = tree_.Path("in/");
  const std::string out = tree_.Path("out/");
  tree_.File("tone.wav", testing::WavBytes(100));
  tree_.Folder("in");
  tree_.Folder("out");
  ASSERT_TRUE(Tool("flac", {"--silent", "-o", in + "a.flac", tree_.Path("tone.wav")}));

  PipelineConverter converter(*fs_, *runner_, pf);
  RecordingDisplay display;
  RecordingShell shell;
  Synchronizer sync(RunServices{*fs_, display, converter, shell, pf});
  const std::string impossible = "Impossible: \"\"" + pf +
                                 "Lame/lame\" -m j -p -q 0 -V 0 --vbr-new \"" + pf +
                                 "Temp.wav\" \"" + out + "a.mp3\"\"";
  try {
    sync.Run(in, out);
    FAIL() << "the run should end with the tool-start error";
  } catch (const ToolStartError& e) {
    EXPECT_EQ(e.what(), impossible);
  }
  const std::vector<std::string> log = LogLines(ReadFile(pf + "logfile.txt"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), impossible);
  EXPECT_EQ(log[log.size() - 2], "5/5: Adding new files...") << "no transfer line";
  EXPECT_TRUE(tree_.Exists("prog/Temp.wav"));
  EXPECT_FALSE(tree_.Exists("out/a.mp3"));
  EXPECT_TRUE(display.confirmations.empty());
}

TEST_F(EndToEndTest, TrackTheDecoderRejectsIsReportedAndTriedAgainNextRun) {
  const std::string pf = tree_.Path("prog/");
  tree_.Link("prog/FLAC/flac", tools_.at("flac"));
  tree_.Link("prog/OGG/oggdec", tools_.at("oggdec"));
  tree_.Link("prog/Lame/lame", tools_.at("lame"));
  const std::string in = tree_.Path("in/");
  const std::string out = tree_.Path("out/");
  tree_.File("in/broken.flac", "this is no FLAC stream");
  tree_.File("in/broken.ogg", "nor is this Ogg Vorbis");
  tree_.Folder("out");

  PipelineConverter converter(*fs_, *runner_, pf);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    RecordingDisplay display;
    display.confirm_answers = {false};
    RecordingShell shell;
    Synchronizer sync(RunServices{*fs_, display, converter, shell, pf});
    ASSERT_EQ(sync.Run(in, out).outcome, RunOutcome::kCompleted);
    std::vector<std::string> failures = display.messages;
    std::sort(failures.begin(), failures.end());
    const std::vector<std::string> want = {"Failed to convert: " + in + "broken.flac",
                                           "Failed to convert: " + in + "broken.ogg"};
    EXPECT_EQ(failures, want);
    std::vector<std::string> log = LogLines(ReadFile(pf + "logfile.txt"));
    std::vector<std::string> tail(log.end() - 2, log.end());
    std::sort(tail.begin(), tail.end());
    EXPECT_EQ(tail, want);
    EXPECT_TRUE(tree_.List("out").empty()) << "no MP3 is left for a failed track";
    EXPECT_FALSE(tree_.Exists("prog/Temp.wav"));
    EXPECT_TRUE(shell.opened.empty());
  }
}

}  // namespace
}  // namespace korvane
