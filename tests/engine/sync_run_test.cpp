// Whole runs over real temporary trees: captions, progress, rows, boxes and
// the run log, line for line, and the decisions that protect the user's data.
#include "engine/sync_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/io_error.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/recording_display.h"
#include "tests/support/system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::FaultyFileSystem;
using testing::kWindows;
using testing::Native;
using testing::PerSystem;
using testing::RecordingDisplay;
using testing::TempTree;

struct ToolMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Converts by writing a small file where the MP3 belongs, unless told to fail.
class FakeConverter : public TrackConverter {
 public:
  bool Convert(TrackKind kind, const std::string& input_root, const std::string& output_root,
               const std::string& entry, TextWriter& log, RunDisplay&) override {
    calls.push_back(std::to_string(static_cast<int>(kind)) + " " + entry);
    if (entry == throw_on) {
      log.WriteLine("Impossible: \"tool\"");
      throw ToolMissing("Impossible: \"tool\"");
    }
    if (entry == fail_on) return false;
    testing::WriteFile(output_root + entry.substr(0, entry.rfind('.')) + ".mp3",
                       "mp3 of " + input_root + entry);
    return true;
  }
  std::vector<std::string> calls;
  std::string fail_on;
  std::string throw_on;
};

class FakeShell : public Shell {
 public:
  void OpenDocument(const std::string& path) override { opened.push_back(path); }
  std::vector<std::string> opened;
};

class SyncRunTest : public ::testing::Test {
 protected:
  SyncRunTest() {
    tree_.Folder("in");
    tree_.Folder("out");
    tree_.Folder("prog");
  }

  RunResult Run() { return sync_.Run(in_, out_); }

  // The run log, line by line (its CR LF line ends checked on the way).
  std::vector<std::string> Log() const {
    const std::string text = tree_.Read("prog/logfile.txt");
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) {
        ADD_FAILURE() << "last line has no CR LF: " << text.substr(start);
        break;
      }
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

  static std::vector<std::string> Concat(std::vector<std::string> a,
                                         const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  // A path in the tree with the system's separator.
  std::string P(const std::string& rel) const { return Native(tree_.Path(rel)); }

  TempTree tree_;
  FaultyFileSystem fs_;
  RecordingDisplay display_;
  FakeConverter converter_;
  FakeShell shell_;
  std::string in_ = P("in/");
  std::string out_ = P("out/");
  Synchronizer sync_{RunServices{fs_, display_, converter_, shell_, P("prog/")}};
};

const std::vector<std::string> kStage1 = {"1/5: Analyzing folders structure..."};
const std::vector<std::string> kStage2 = {"", "2/5: Removing folders from destination..."};
const std::vector<std::string> kStage3 = {"", "3/5: Creating output directory tree..."};
const std::vector<std::string> kStage4 = {"", "4/5: Deleting output files..."};
const std::vector<std::string> kStage5 = {"", "5/5: Adding new files..."};

TEST_F(SyncRunTest, ExampleRunWritesTheExactLog) {
  tree_.Folder("out/Old/CD1");
  tree_.File("in/Artist/Album/01 Song.flac");
  ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "1/5: Analyzing folders structure...",
                       "",
                       "2/5: Removing folders from destination...",
                       "Removing: Old",
                       Native("Removing: Old/CD1"),
                       "",
                       "3/5: Creating output directory tree...",
                       "Creating: Artist",
                       Native("Creating: Artist/Album"),
                       "",
                       "4/5: Deleting output files...",
                       "",
                       "5/5: Adding new files...",
                       "Transfering: " + in_ + Native("Artist/Album/01 Song.flac to ") + out_ +
                           Native("Artist/Album/01 Song.mp3"),
                   }));
  EXPECT_EQ(tree_.List("out"), (std::vector<std::string>{"out/Artist/", "out/Artist/Album/",
                                                         "out/Artist/Album/01 Song.mp3"}));
  EXPECT_EQ(converter_.calls, std::vector<std::string>{Native("0 Artist/Album/01 Song.flac")});

  // The next run finds the MP3: nothing to do, nine lines, a new log.
  display_.confirmations.clear();
  ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_EQ(Log(), Concat(Concat(Concat(Concat(kStage1, kStage2), kStage3), kStage4), kStage5));
  EXPECT_EQ(converter_.calls.size(), 1U);
  EXPECT_TRUE(tree_.Exists("out/Artist/Album/01 Song.mp3"));
}

TEST_F(SyncRunTest, StageOneShowsBothTreesAndProgressInOrder) {
  tree_.File("in/A/x.mp3");
  tree_.File("in/B.flac");
  tree_.File("out/A/x.mp3");
  display_.record_pumps = false;
  display_.confirm_answers = {false};
  Run();
  using testing::ViewRow;
  std::vector<ViewRow> rows = display_.input_rows;
  std::sort(rows.begin(), rows.end(),
            [](const ViewRow& a, const ViewRow& b) { return a.text < b.text; });
  std::vector<ViewRow> want = {{Native("A/x.mp3"), false}, {"A<DIR>", true}, {"B.flac", false}};
  std::sort(want.begin(), want.end(),
            [](const ViewRow& a, const ViewRow& b) { return a.text < b.text; });
  EXPECT_EQ(rows, want);
  EXPECT_EQ(display_.input_counts,
            (std::vector<std::string>{"Total: 3", "Files: 2", "Folders: 1"}));
  // The output side as the final rescan found it, with the converted track.
  EXPECT_EQ(display_.output_counts,
            (std::vector<std::string>{"Total: 3", "Files: 2", "Folders: 1"}));
  // Set-up and stage 1, up to the start of stage 2.
  std::vector<std::string> head(display_.log.begin(),
                                std::find(display_.log.begin(), display_.log.end(),
                                          "stage 2/5: Removing folders from destination..."));
  EXPECT_EQ(head, (std::vector<std::string>{
                      "pos 0", "max 5", "stage 1/5: Analyzing folders structure...", "rows input 0",
                      "pos 1", "rows input 3", "pos 2", "counts input Total: 3|Files: 2|Folders: 1",
                      "rows output 0", "pos 3", "rows output 2", "pos 4",
                      "counts output Total: 2|Files: 1|Folders: 1", "pos 5", "pos 0"}));
  EXPECT_EQ(display_.stage, "5/5: All files added");
  EXPECT_EQ(display_.activity, "Completed");
  EXPECT_EQ(display_.progress_position, display_.progress_max);
  EXPECT_EQ(display_.confirmations, std::vector<std::string>{"Finished. Open log?"});
  EXPECT_TRUE(shell_.opened.empty()) << "Cancel leaves the log unopened";
}

TEST_F(SyncRunTest, EmptyOutputLeavesStageTwoProgressAndCreatesParentsFirst) {
  tree_.File("in/A/B/C/t.mp3");
  Run();
  const auto& log = display_.log;
  const auto stage2 =
      std::find(log.begin(), log.end(), "stage 2/5: Removing folders from destination...");
  const auto stage3 =
      std::find(log.begin(), log.end(), "stage 3/5: Creating output directory tree...");
  ASSERT_NE(stage2, log.end());
  ASSERT_NE(stage3, log.end());
  // Stage 2 and the rescan; the last "pos 0" starts stage 3.
  for (auto it = stage2 + 1; it + 1 < stage3; ++it) {
    EXPECT_NE(it->rfind("max", 0), 0U) << *it;
    EXPECT_NE(it->rfind("pos", 0), 0U) << *it;
  }
  EXPECT_EQ(*(stage3 - 1), "pos 0");
  const std::vector<std::string> lines = Log();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.begin() + 8),
            (std::vector<std::string>{"Creating: A", Native("Creating: A/B"),
                                      Native("Creating: A/B/C")}));
  EXPECT_EQ(tree_.Read("out/A/B/C/t.mp3"), "x");
}

TEST_F(SyncRunTest, NamesCompareByTheSystemsRule) {
  tree_.File("out/rock/old.mp3");
  tree_.File("in/Rock/new.mp3");
  Run();
  const std::vector<std::string> log = Log();
  // Linux: "rock" is another folder than "Rock", and goes. Windows: the same
  // folder, kept; only the file without a source goes.
  const bool exact = !kWindows;
  EXPECT_EQ(std::find(log.begin(), log.end(), "Removing: rock") != log.end(), exact);
  EXPECT_EQ(std::find(log.begin(), log.end(), "Creating: Rock") != log.end(), exact);
  EXPECT_EQ(tree_.List("out"),
            PerSystem<std::vector<std::string>>({"out/Rock/", "out/Rock/new.mp3"},
                                                {"out/rock/", "out/rock/new.mp3"}));
}

TEST_F(SyncRunTest, IdenticalTreesRunTheBarToTheFolderCount) {
  for (const char* t : {"in/a/1.mp3", "in/b/2.mp3", "out/a/1.mp3", "out/b/2.mp3"}) tree_.File(t);
  Run();
  EXPECT_EQ(display_.Lines("max "),
            (std::vector<std::string>{"max 5", "max 2", "max 2", "max 4", "max 4"}));
  EXPECT_TRUE(fs_.calls.empty() ||
              std::all_of(fs_.calls.begin(), fs_.calls.end(),
                          [](const std::string& c) { return c.rfind("CreateTextFile", 0) == 0; }))
      << ::testing::PrintToString(fs_.calls);
}

TEST_F(SyncRunTest, FileWhereAFolderMustBeCreatedEndsTheRunWith183) {
  tree_.File("in/Artist/x.mp3");
  tree_.File("in/Before/y.mp3");
  tree_.File("out/Artist", "a file, not a folder");
  try {
    Run();
    FAIL() << "the run should end with the input/output error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 183);
    EXPECT_STREQ(e.what(), "I/O error 183");
  }
  const std::vector<std::string> log = Log();  // closed and complete on disk
  EXPECT_EQ(std::count(log.begin(), log.end(), "Creating: Artist"), 0);
  // The folder listed before Artist, if any, was created and logged.
  EXPECT_TRUE(log.back() == "3/5: Creating output directory tree..." ||
              log.back() == "Creating: Before")
      << log.back();
  EXPECT_FALSE(sync_.running());
  // The log is free again: the next run can create it.
  std::filesystem::remove(P("out/Artist"));
  EXPECT_EQ(Run().outcome, RunOutcome::kCompleted);
}

TEST_F(SyncRunTest, MissingOutputRootEndsStageThreeWithCode3) {
  tree_.File("in/A/x.mp3");
  out_ = P("gone/");
  try {
    Run();
    FAIL() << "expected IoError";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 3);
    EXPECT_STREQ(e.what(), "The system cannot find the path specified");
  }
}

TEST_F(SyncRunTest, LogThatCannotBeCreatedEndsTheRunAtSetUp) {
  tree_.File("in/a.mp3");
  fs_.Fail("CreateTextFile", "logfile.txt", 32);
  EXPECT_THROW(Run(), IoError);
  EXPECT_EQ(display_.log, (std::vector<std::string>{"pos 0", "max 5"}));
  EXPECT_FALSE(tree_.Exists("out/a.mp3"));
}

TEST_F(SyncRunTest, RefusedRootsChangeNothingAndCreateNoLog) {
  tree_.File("in/sub/a.flac");
  tree_.File("out/keep.jpg");
  if (!kWindows) tree_.Link("in_link", P("in"));  // the tests cannot make links under Wine
  struct Case {
    const char* what;
    std::string in;
    std::string out;
    std::string message;
  };
  const std::string nested =
      "Input and output folders must be different and must not contain each other.";
  std::vector<Case> cases = {
      {"missing input", P("nope/"), out_, "Input folder not found: " + P("nope/")},
      {"input is a file", P("out/keep.jpg/"), out_,
       "Input folder not found: " + P("out/keep.jpg/")},
      {"same folder", in_, in_, nested},
      {"output inside input", in_, P("in/sub/"), nested},
      {"input inside output", P("in/sub/"), in_, nested},
      {"the root holds everything", in_, PerSystem<std::string>("/", in_.substr(0, 3)), nested},
      {"no output root", in_, "", nested},
  };
  if (!kWindows) cases.push_back({"same folder through a link", P("in_link/"), in_, nested});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = sync_.Run(c.in, c.out);
    EXPECT_EQ(r.outcome, RunOutcome::kRootsRejected);
    EXPECT_EQ(r.message, c.message);
  }
  EXPECT_FALSE(tree_.Exists("prog/logfile.txt"));
  EXPECT_TRUE(fs_.calls.empty()) << ::testing::PrintToString(fs_.calls);
  EXPECT_TRUE(display_.log.empty());
}

TEST_F(SyncRunTest, EmptyInputAsksBeforeEmptyingTheOutput) {
  tree_.File("out/Artist/a.mp3");
  tree_.File("out/top.mp3");
  display_.confirm_answers = {false};
  EXPECT_EQ(Run().outcome, RunOutcome::kCancelled);
  EXPECT_EQ(display_.confirmations,
            std::vector<std::string>{
                "The input folder is empty. Remove everything in the output folder?"});
  EXPECT_EQ(Log(), kStage1);
  EXPECT_TRUE(tree_.Exists("out/Artist/a.mp3"));
  EXPECT_TRUE(tree_.Exists("out/top.mp3"));
  EXPECT_FALSE(sync_.running());

  display_.confirm_answers = {true, false};
  EXPECT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_TRUE(tree_.List("out").empty());
}

TEST_F(SyncRunTest, EmptyInputAndEmptyOutputAskNothingButTheFinalQuestion) {
  display_.confirm_answers = {true};
  EXPECT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_EQ(display_.confirmations, std::vector<std::string>{"Finished. Open log?"});
  EXPECT_EQ(shell_.opened, std::vector<std::string>{P("prog/logfile.txt")});
  EXPECT_EQ(display_.progress_position, 0) << "no input entry: the bar stays at 0 in stage 5";
}

TEST_F(SyncRunTest, ASecondRunStartedDuringAPumpIsRefused) {
  tree_.File("in/a/1.mp3");
  std::vector<RunOutcome> nested;
  display_.on_pump = [&] {
    if (nested.size() < 3) nested.push_back(sync_.Run(in_, out_).outcome);
  };
  EXPECT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_EQ(nested, std::vector<RunOutcome>(3, RunOutcome::kRefused));
  EXPECT_EQ(Log().front(), kStage1.front());
  EXPECT_EQ(Log().back(), "Transfering: " + in_ + Native("a/1.mp3 to ") + out_ + Native("a/1.mp3"));
}

TEST_F(SyncRunTest, StageFourDeletesWhatNoTrackStandsFor) {
  tree_.File("in/A/song.flac");
  tree_.File("in/A/cover.jpg");
  tree_.File("out/A/song.mp3");
  tree_.File("out/A/cover.jpg");
  // An MP3 whose extension is in capitals goes. (Windows names ignore case,
  // so there it cannot stand beside song.mp3 under the name Song.MP3.)
  const std::string capitals = PerSystem<std::string>("Song.MP3", "Tune.MP3");
  tree_.File("out/A/" + capitals);
  tree_.File("out/A/locked.txt");
  tree_.File("out/A/ro.txt");
  if (kWindows) {
    ASSERT_TRUE(fs_.SetAttributes(P("out/A/ro.txt"), 32 | 1));
  } else {
    std::filesystem::permissions(P("out/A/ro.txt"), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::others_read);
  }
  fs_.Fail("DeleteFile", "locked.txt");
  Run();
  const std::vector<std::string> log = Log();
  const std::vector<std::string> stage4(std::find(log.begin(), log.end(), kStage4[1]) + 1,
                                        std::find(log.begin(), log.end(), kStage5[1]) - 1);
  std::vector<std::string> sorted = stage4;
  std::sort(sorted.begin(), sorted.end());
  const std::string o = out_ + Native("A/");
  EXPECT_EQ(sorted,
            (std::vector<std::string>{"Deleting: " + o + capitals, "Deleting: " + o + "cover.jpg",
                                      "Deleting: " + o + "locked.txt", "Deleting: " + o + "ro.txt",
                                      "Failed to delete: " + o + "locked.txt",
                                      "Failed to delete: " + o + "ro.txt"}));
  // Each failure line follows its own deletion line.
  for (const char* name : {"locked.txt", "ro.txt"}) {
    const auto del = std::find(stage4.begin(), stage4.end(), "Deleting: " + o + name);
    ASSERT_NE(del + 1, stage4.end());
    EXPECT_EQ(*(del + 1), "Failed to delete: " + o + name);
  }
  std::vector<std::string> messages = display_.messages;
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"Failed to delete: " + o + "locked.txt",
                                                "Failed to delete: " + o + "ro.txt"}));
  EXPECT_TRUE(tree_.Exists("out/A/song.mp3"));
  EXPECT_FALSE(tree_.Exists("out/A/cover.jpg"));
  EXPECT_FALSE(tree_.Exists("out/A/" + capitals));
  EXPECT_TRUE(tree_.Exists("out/A/ro.txt"));
}

TEST_F(SyncRunTest, StageFiveCopiesConvertsAndReportsFailures) {
  tree_.File("in/a.mp3", "mp3 bytes");
  tree_.File("in/b.wma", "wma bytes");
  tree_.File("in/c.flac");
  tree_.File("in/d.ogg");
  tree_.File("in/e.ape");
  tree_.File("in/f.MP3");
  tree_.File("in/g.flac");
  tree_.File("in/locked/h.mp3");
  fs_.Fail("CopyFile", Native("locked/h.mp3"));
  converter_.fail_on = "g.flac";
  Run();
  EXPECT_EQ(tree_.Read("out/a.mp3"), "mp3 bytes");
  EXPECT_EQ(tree_.Read("out/b.wma"), "wma bytes");
  EXPECT_TRUE(tree_.Exists("out/c.mp3"));
  EXPECT_TRUE(tree_.Exists("out/d.mp3"));
  EXPECT_TRUE(tree_.Exists("out/e.mp3"));
  EXPECT_FALSE(tree_.Exists("out/f.MP3"));
  EXPECT_FALSE(tree_.Exists("out/g.mp3"));
  EXPECT_FALSE(tree_.Exists("out/locked/h.mp3"));
  std::vector<std::string> log = Log();
  std::vector<std::string> stage5(std::find(log.begin(), log.end(), kStage5[1]) + 1, log.end());
  std::sort(stage5.begin(), stage5.end());
  EXPECT_EQ(stage5,
            (std::vector<std::string>{"Failed to convert: " + in_ + "g.flac",
                                      "Failed to copy: " + in_ + Native("locked/h.mp3"),
                                      "Transfering: " + in_ + "a.mp3 to " + out_ + "a.mp3",
                                      "Transfering: " + in_ + "b.wma to " + out_ + "b.wma",
                                      "Transfering: " + in_ + "c.flac to " + out_ + "c.mp3",
                                      "Transfering: " + in_ + "d.ogg to " + out_ + "d.mp3",
                                      "Transfering: " + in_ + "e.ape to " + out_ + "e.mp3"}));
  std::vector<std::string> messages = display_.messages;
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Failed to convert: " + in_ + "g.flac",
                                      "Failed to copy: " + in_ + Native("locked/h.mp3")}));
  // f.MP3 is shown and selected like any track, then nothing is done.
  EXPECT_EQ(display_.Lines("activity Transfering: " + in_ + "f.MP3").size(), 1U);
  // The converter got the kinds by their exact extension.
  std::vector<std::string> calls = converter_.calls;
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"0 c.flac", "0 g.flac", "1 d.ogg", "2 e.ape"}));
}

TEST_F(SyncRunTest, StageFiveSelectsTheRowOfEachTransferredEntry) {
  tree_.File("in/x/a.mp3");
  Run();
  const long selected = display_.selected_input_row;
  ASSERT_GE(selected, 0);
  EXPECT_EQ(display_.input_rows[static_cast<std::size_t>(selected)].text, Native("x/a.mp3"));
  // Transfer caption, selection, pump, then after the work: position, pump.
  const auto& log = display_.log;
  const auto at =
      std::find(log.begin(), log.end(), "activity Transfering: " + in_ + Native("x/a.mp3"));
  ASSERT_NE(at, log.end());
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 5),
            (std::vector<std::string>{"select " + std::to_string(selected), "pump",
                                      "pos " + std::to_string(selected + 1), "pump"}));
}

TEST_F(SyncRunTest, ToolThatCannotStartEndsTheRunWithItsLineOnDisk) {
  tree_.File("in/a.flac");
  converter_.throw_on = "a.flac";
  EXPECT_THROW(Run(), ToolMissing);
  EXPECT_EQ(Log().back(), "Impossible: \"tool\"");
  EXPECT_TRUE(display_.confirmations.empty()) << "no completion after the error";
  EXPECT_NE(display_.stage, "5/5: All files added");
  EXPECT_FALSE(sync_.running());
}

TEST_F(SyncRunTest, LogWriteFailureEndsTheRun) {
  tree_.Folder("out/Old");
  fs_.Fail("WriteLine", "logfile.txt", 112);
  try {
    Run();
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 112);
  }
  EXPECT_FALSE(sync_.running());
}

}  // namespace
}  // namespace korvane
