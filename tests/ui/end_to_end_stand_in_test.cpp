// A whole synchronisation through the program's converter and the native
// file and process services, with stand-ins in place of the four tools (the
// test binary, installed under each tool's name in the program folder). It
// runs on both systems: on Windows it shows that the tool table's .exe paths,
// the command lines and the names with blanks, "&^%!" and letters beyond
// ASCII all reach the tools and come back as the right files and log lines.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/pipeline_converter.h"
#include "convert/tool_runner.h"
#include "engine/sync_run.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "tests/support/noting_tag_copier.h"
#include "tests/support/recording_display.h"
#include "tests/support/stand_in_tool.h"
#include "tests/support/system.h"
#include "tests/support/temp_tree.h"
#include "tests/ui/stub_services.h"

namespace korvane {
namespace {

using testing::Native;
using testing::PerSystem;
using testing::ReadFile;
using testing::RecordingDisplay;
using testing::RecordingShell;
using testing::StandIn;
using testing::TempTree;

// The run log's lines as the program reads its text files back (in the
// system's code page on Windows), each of which must end in CR LF on disk.
std::vector<std::string> LogLines(FileSystem& fs, const std::string& path) {
  std::vector<std::string> lines;
  const auto reader = fs.OpenTextFile(path);
  while (!reader->AtEnd()) lines.push_back(reader->ReadLine());
  const std::string bytes = ReadFile(path);
  std::size_t crlf = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
       at = bytes.find("\r\n", at + 2)) {
    ++crlf;
  }
  EXPECT_EQ(crlf, lines.size()) << "every line ends in CR LF";
  EXPECT_TRUE(bytes.empty() || bytes.ends_with("\r\n"));
  return lines;
}

// The tools below the program folder as each system's build names them.
struct ToolFiles {
  std::string flac, oggdec, mac, lame;
};
const ToolFiles kTools =
    PerSystem<ToolFiles>({"FLAC/flac", "OGG/oggdec", "APE/mac", "Lame/lame"},
                         {"FLAC/flac.exe", "OGG/oggdec.exe", "APE/MAC.exe", "Lame/lame.exe"});

class StandInRunTest : public ::testing::Test {
 protected:
  StandInRunTest() {
    // Each decoder writes the WAV its command line names, the encoder the
    // MP3 (the last argument).
    stand_in_.Behave("flac", "write=4");
    stand_in_.Behave("oggdec", "write=2");
    stand_in_.Behave(PerSystem<std::string>("mac", "MAC"), "write=2");
    stand_in_.Behave("lame", "write=-1");
  }

  void InstallTools(bool with_encoder) {
    for (const std::string* tool : {&kTools.flac, &kTools.oggdec, &kTools.mac}) {
      StandIn::Install(pf_ + Native(*tool));
    }
    if (with_encoder) StandIn::Install(pf_ + Native(kTools.lame));
  }

  RunResult Run(RecordingDisplay& display, RecordingShell& shell) {
    Synchronizer sync(RunServices{*fs_, display, converter_, shell, pf_});
    RunResult result = sync.Run(in_, out_);
    entries_.clear();
    folders_.clear();
    for (std::size_t i = 0; i < sync.InputStrings().Count(); ++i) {
      entries_.emplace_back(sync.InputStrings()[i]);
      folders_.push_back(sync.InputStrings().IsFolder(i));
    }
    return result;
  }

  TempTree tree_;
  StandIn stand_in_{tree_.Path("record")};
  // A program folder, roots and names with blanks, "&^%!" and non-ASCII.
  std::string pf_ = Native(tree_.Path("Program Files & Co/K\xC3\xB6rvane 100%/"));
  std::string in_ = Native(tree_.Path("Music ^ lib/"));
  std::string out_ = Native(tree_.Path("MP3 !mirror!/"));
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
  std::unique_ptr<ProcessRunner> runner_ = CreateNativeProcessRunner();
  std::vector<std::string> tagged_;
  PipelineConverter converter_{*fs_, *runner_, pf_, pf_,
                               std::make_unique<testing::NotingTagCopier>(tagged_)};
  std::vector<std::string> entries_;
  std::vector<bool> folders_;
};

TEST_F(StandInRunTest, ConvertsAndCopiesEveryTrackThenHasNothingLeftToDo) {
  InstallTools(true);
  // Input entry (with "/") -> its file in the output tree; "" for none.
  const std::map<std::string, std::string> transfers = {
      {"01.flac", "01.mp3"},
      {"\xC3\x84rger & Co/Album ^1/01 -Song.flac", "\xC3\x84rger & Co/Album ^1/01 -Song.mp3"},
      {"\xC3\x84rger & Co/Album ^1/02 %PATH% !x!.ogg",
       "\xC3\x84rger & Co/Album ^1/02 %PATH% !x!.mp3"},
      {"Vol. 2/Live.At.Home.ape", "Vol. 2/Live.At.Home.mp3"},
      {"\xC3\x84rger & Co/Song.mp3", "\xC3\x84rger & Co/Song.mp3"},
      {"\xC3\x84rger & Co/Other.wma", "\xC3\x84rger & Co/Other.wma"},
      {"cover.jpg", ""},
  };
  for (const auto& [entry, target] : transfers) tree_.File("Music ^ lib/" + entry, "in " + entry);
  tree_.File("MP3 !mirror!/stale.mp3", "old");
  tree_.File("MP3 !mirror!/Gone/old.mp3", "old");

  RecordingDisplay display;
  RecordingShell shell;
  ASSERT_EQ(Run(display, shell).outcome, RunOutcome::kCompleted);

  // The log, line by line, in the order in which the scan met the items.
  std::vector<std::string> expected = {
      "1/5: Analyzing folders structure...",
      "",
      "2/5: Removing folders from destination...",
      "Removing: Gone",
      "",
      "3/5: Creating output directory tree...",
  };
  std::vector<std::string> transfer_lines;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string& entry = entries_[i];
    if (folders_[i]) {
      expected.push_back("Creating: " + entry.substr(0, entry.size() - kFolderMarker.size()));
      continue;
    }
    std::string slashed = entry;
    for (char& c : slashed) {
      if (c == Native("/")[0]) c = '/';
    }
    const std::string& target = transfers.at(slashed);
    if (target.empty()) continue;
    transfer_lines.push_back("Transfering: " + in_ + entry + " to " + out_ + Native(target));
  }
  for (const char* line : {"", "4/5: Deleting output files..."}) expected.emplace_back(line);
  expected.push_back("Deleting: " + out_ + "stale.mp3");
  for (const char* line : {"", "5/5: Adding new files..."}) expected.emplace_back(line);
  expected.insert(expected.end(), transfer_lines.begin(), transfer_lines.end());
  EXPECT_EQ(LogLines(*fs_, pf_ + "logfile.txt"), expected);
  EXPECT_EQ(transfer_lines.size(), 6u);

  EXPECT_TRUE(display.messages.empty()) << display.messages.front();
  EXPECT_EQ(shell.opened, std::vector<std::string>{pf_ + "logfile.txt"});
  EXPECT_FALSE(tree_.Exists("Program Files & Co/K\xC3\xB6rvane 100%/Temp.wav"));
  // A decoder and the encoder for each of the four converted tracks, and
  // their tags.
  EXPECT_EQ(stand_in_.Calls().size(), 8u);
  EXPECT_EQ(tagged_.size(), 4u);
  for (const auto& [entry, target] : transfers) {
    if (target.empty()) continue;
    SCOPED_TRACE(entry);
    const bool converted = target != entry;
    EXPECT_EQ(tree_.Read("MP3 !mirror!/" + target),
              converted ? std::string(StandIn::kOutput) : "in " + entry);
  }

  // The second run finds every counterpart: nothing to transfer or delete.
  stand_in_.Forget();
  RecordingDisplay display2;
  RecordingShell shell2;
  ASSERT_EQ(Run(display2, shell2).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(
      LogLines(*fs_, pf_ + "logfile.txt"),
      (std::vector<std::string>{"1/5: Analyzing folders structure...", "",
                                "2/5: Removing folders from destination...", "",
                                "3/5: Creating output directory tree...", "",
                                "4/5: Deleting output files...", "", "5/5: Adding new files..."}));
  EXPECT_TRUE(stand_in_.Calls().empty());
}

TEST_F(StandInRunTest, MissingEncoderEndsTheRunWithItsCommandLineAndKeepsTempWav) {
  InstallTools(false);
  tree_.File("Music ^ lib/a & b.flac", "track");
  tree_.Folder("MP3 !mirror!");
  RecordingDisplay display;
  RecordingShell shell;
  // The encoder writes a file made for it beside the MP3 (handed to it open
  // on POSIX systems), which takes the MP3's name only when whole.
  const std::string impossible = "Impossible: \"\"" + pf_ + Native(kTools.lame) +
                                 "\" -m j -p -q 0 -V 0 --vbr-new \"" + pf_ + "Temp.wav\" \"" +
                                 testing::PerSystem<std::string>("/dev/fd/3", out_ + ".korvane-");
  std::string error;
  try {
    Run(display, shell);
    FAIL() << "the run should end with the tool-start error";
  } catch (const ToolStartError& e) {
    error = e.what();
  }
  EXPECT_EQ(error.substr(0, impossible.size()), impossible);
  EXPECT_TRUE(error.ends_with(testing::PerSystem<std::string>("\"\"", ".tmp\"\""))) << error;
  EXPECT_EQ(error.find(Native("/"), impossible.size()), std::string::npos) << error;
  // Nothing is left of the file made for it.
  EXPECT_EQ(tree_.List("MP3 !mirror!"), std::vector<std::string>());
  const std::vector<std::string> log = LogLines(*fs_, pf_ + "logfile.txt");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.back(), error);
  EXPECT_EQ(log[log.size() - 2], "5/5: Adding new files...") << "no transfer line";
  EXPECT_EQ(tree_.Read("Program Files & Co/K\xC3\xB6rvane 100%/Temp.wav"), StandIn::kOutput);
  EXPECT_FALSE(tree_.Exists("MP3 !mirror!/a & b.mp3"));
  EXPECT_TRUE(display.confirmations.empty());
}

}  // namespace
}  // namespace korvane
