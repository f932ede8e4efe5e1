// Whole runs over real temporary trees: captions, progress, rows, boxes and
// the run log, line for line, and the decisions that protect the user's data.
#include "engine/sync_run.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "engine/entries.h"
#include "engine/remove_dir.h"
#include "platform/file_bytes.h"
#include "platform/io_error.h"
#include "platform/path.h"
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

// Converts by writing a small file where the MP3 belongs, unless told to fail
// or to report tags that could not be copied. An update is noted with the
// source's size and time it came with, and by default converts again.
class FakeConverter : public TrackConverter {
 public:
  explicit FakeConverter(std::string input_root) : input_root_(std::move(input_root)) {}
  ConversionOutcome Convert(const PlannedConversion& c, RunDisplay&) override {
    // The entry written with "/" on both systems, as the tests name entries.
    std::string entry = c.input_file.substr(input_root_.size());
    std::replace(entry.begin(), entry.end(), PathSeparator(), '/');
    calls.push_back(std::to_string(static_cast<int>(c.kind)) + " " + entry);
    outputs.push_back(c.output_file);
    if (c.update) updates[entry] = *c.update;
    if (c.in_full) in_full.insert(entry);
    if (entry == throw_on) throw ToolStartError("tool");
    if (entry == fail_on) return ConversionOutcome::kFailed;
    if (all_full) return ConversionOutcome::kDiskFull;
    if (entry == refuse_name_of) return ConversionOutcome::kNameRefused;
    // As the program's converter: one asked for in full is never re-tagged.
    if (c.update && !c.in_full && retag.contains(entry)) {
      const ConversionOutcome outcome = retag.at(entry);
      if (outcome == ConversionOutcome::kTagsUpdated) {
        testing::WriteFile(c.output_file, testing::ReadFile(c.output_file) + ", new tags");
        StampWithSourceTime(c);
      }
      return outcome;
    }
    testing::WriteFile(c.output_file, "mp3 of " + c.input_file);
    // With its source's time, as the real one's MP3s.
    if (keeps_time) StampWithSourceTime(c);
    return entry == untagged_on ? ConversionOutcome::kConvertedWithoutTags
                                : ConversionOutcome::kConverted;
  }
  // As the real converter does: an MP3 written gets its source's time.
  static void StampWithSourceTime(const PlannedConversion& c) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(c.input_file, error);
    if (!error) std::filesystem::last_write_time(c.output_file, time, error);
  }
  void DiscardLeftovers() override { ++discards; }
  void Plan(const std::vector<PlannedConversion>& conversions) override {
    plans.push_back(conversions);
  }
  std::vector<std::vector<PlannedConversion>> plans;  // one per stage 5
  std::vector<std::string> calls;                     // kind and relative entry
  std::vector<std::string> outputs;                   // the output file asked for
  std::string fail_on;
  std::string refuse_name_of;  // as the output's file system refusing the MP3's name
  std::string untagged_on;
  std::string throw_on;
  bool all_full = false;   // every conversion finds the output full
  bool keeps_time = true;  // each MP3 takes its source's time
  // Updates whose tags alone changed: kTagsUpdated (a note added to the
  // MP3) or kTagsNotUpdated.
  std::map<std::string, ConversionOutcome> retag;
  std::map<std::string, FileStat> updates;  // entry -> the source's stat it came with
  std::set<std::string> in_full;            // the entries asked for in full
  int discards = 0;

 private:
  std::string input_root_;
  std::unique_ptr<FileSystem> native_ = CreateNativeFileSystem();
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

  // The run log, line by line (its CR LF line ends checked on the way, and
  // on Windows the UTF-8 mark it begins with).
  std::vector<std::string> Log() const {
    std::string text = tree_.Read("prog/logfile.txt");
    if (kWindows) {
      EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF") << "no UTF-8 mark";
      text.erase(0, 3);
    }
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

  // Every item below `rel` with its content ("<folder>", "-> target" for a link).
  std::map<std::string, std::string> Snapshot(const std::string& rel) const {
    std::map<std::string, std::string> items;
    for (const std::string& item : tree_.List(rel)) {
      const std::filesystem::path p = tree_.Path(item);
      if (std::filesystem::is_symlink(p)) {
        items[item] = "-> " + std::filesystem::read_symlink(p).string();
      } else {
        items[item] = item.back() == '/' ? "<folder>" : tree_.Read(item);
      }
    }
    return items;
  }

  // The log lines between the caption of one stage and the next blank line,
  // sorted (the scan order of a real folder is the file system's own).
  std::vector<std::string> StageLines(const std::string& caption) const {
    const std::vector<std::string> log = Log();
    auto it = std::find(log.begin(), log.end(), caption);
    std::vector<std::string> lines;
    if (it == log.end()) return {"<no caption " + caption + ">"};
    for (++it; it != log.end() && !it->empty(); ++it) lines.push_back(*it);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  static bool IsLink(const std::string& path) { return std::filesystem::is_symlink(path); }

  // The output tree as a scan of it finds it now, in the form of the view's
  // rows, sorted (a scan's order is the file system's own).
  std::vector<testing::ViewRow> OutputAsScanned() const {
    const auto fs = CreateNativeFileSystem();
    RecordingDisplay quiet;
    quiet.record_pumps = false;
    EntryList list;
    GetAllFiles(*fs, quiet, out_.substr(0, out_.size() - 1), list,
                ScanOptions{FolderLinks::kKeep, nullptr});
    std::vector<testing::ViewRow> rows;
    for (std::size_t i = 0; i < list.Count(); ++i) {
      rows.push_back({std::string(list[i]), list.IsFolder(i)});
    }
    return Sorted(rows);
  }
  static std::vector<testing::ViewRow> Sorted(std::vector<testing::ViewRow> rows) {
    std::sort(rows.begin(), rows.end(), [](const testing::ViewRow& a, const testing::ViewRow& b) {
      return a.text < b.text || (a.text == b.text && a.folder < b.folder);
    });
    return rows;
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
  FakeShell shell_;
  std::string in_ = P("in/");
  std::string out_ = P("out/");
  FakeConverter converter_{in_};
  Synchronizer sync_{RunServices{fs_, display_, converter_, shell_, P("prog/")}};
};

const std::vector<std::string> kStage1 = {"1/5: Analyzing folders structure..."};
const std::vector<std::string> kStage2 = {"", "2/5: Removing folders from destination..."};
const std::vector<std::string> kStage3 = {"", "3/5: Creating output directory tree..."};
const std::vector<std::string> kStage4 = {"", "4/5: Deleting output files..."};
const std::vector<std::string> kStage5 = {"", "5/5: Adding new files..."};

// The folders read over a pool, both trees at once: a run still shows and
// logs, line for line and in order, what a run that reads one folder after
// the other does, over a tree with something of everything a scan reports.
TEST_F(SyncRunTest, ARunOverAPoolShowsAndLogsWhatARunOnOneThreadDoes) {
  struct Outcome {
    std::vector<std::string> shown;  // the display's log, pumps left out
    std::string log;
  };
  const auto run = [&](const std::string& pair, std::size_t threads) {
    for (int a = 0; a < 12; ++a) {
      const std::string artist = pair + "/in/Artist " + std::to_string(a);
      for (int t = 0; t < 4; ++t) tree_.File(artist + "/Album/" + std::to_string(t) + ".flac");
      tree_.File(artist + "/cover.jpg");
      tree_.File(pair + "/out/Artist " + std::to_string(a) + "/Album/0.mp3");
    }
    tree_.File(pair + "/in/deep/a/b/c/d/e/f/g.mp3");
    tree_.File(pair + "/in/Unread/u.mp3");
    tree_.File(pair + "/out/Old/Older/x.mp3");
    tree_.File(pair + "/out/stray.txt");
    tree_.Folder(pair + "/prog");
    FaultyFileSystem fs;
    fs.Fail("ScanFolder", pair + "/in/Unread");
    fs.Fail("ScanFolder", pair + "/out/Artist 3/Album");
    RecordingDisplay display;
    const std::string in = P(pair + "/in/");
    FakeConverter converter(in);
    Synchronizer sync(RunServices{fs, display, converter, shell_, P(pair + "/prog/"), nullptr,
                                  RunOptions{.scan_threads = threads}});
    EXPECT_EQ(sync.Run(in, P(pair + "/out/")).outcome, RunOutcome::kCompleted);
    Outcome outcome;
    for (const std::string& line : display.log) {
      if (line != "pump") outcome.shown.push_back(Replace(line, P(pair), "<pair>"));
    }
    outcome.log = Replace(tree_.Read(pair + "/prog/logfile.txt"), P(pair), "<pair>");
    return outcome;
  };
  const Outcome serial = run("one", 1);
  const Outcome pooled = run("two", 12);
  ASSERT_NE(std::find(serial.shown.begin(), serial.shown.end(),
                      "message Failed to read: <pair>" + Native("/in/Unread")),
            serial.shown.end());
  EXPECT_EQ(pooled.shown, serial.shown);
  EXPECT_EQ(pooled.log, serial.log);
}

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
  EXPECT_EQ(converter_.calls, std::vector<std::string>{"0 Artist/Album/01 Song.flac"});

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
  // folder, kept under the input's name; only the file without a source goes.
  const bool exact = !kWindows;
  EXPECT_EQ(std::find(log.begin(), log.end(), "Removing: rock") != log.end(), exact);
  EXPECT_EQ(std::find(log.begin(), log.end(), "Creating: Rock") != log.end(), exact);
  EXPECT_EQ(std::find(log.begin(), log.end(), "Renaming: rock to Rock") != log.end(), !exact);
  EXPECT_EQ(tree_.List("out"), (std::vector<std::string>{"out/Rock/", "out/Rock/new.mp3"}));
}

// A collection tidied by renaming folders in case: where the file system
// takes both names for one (Windows), the output's folders take the input's
// names, the stems below them match again, and the mirror settles. A stem
// itself still compares exactly: its MP3 is made once more under the input's
// name. On Linux the names are two folders (NamesCompareByTheSystemsRule).
TEST_F(SyncRunTest, FoldersRenamedInCaseTakeTheInputsNamesAndTheMirrorSettles) {
  if (!kWindows) GTEST_SKIP() << "Linux names compare exactly: no folder matches in other letters";
  // Plain letters, so that the log's lines compare as they are written
  // (names in other scripts are the Windows tool tests' to check).
  const std::string kino = "Kino";
  const std::string kino_upper = "KINO";
  const std::string album = "Album";
  const std::string album_upper = "ALBUM";
  tree_.File("in/" + kino + "/" + album + "/01 x.flac");
  tree_.File("in/" + kino + "/" + album + "/02 Song.flac");
  tree_.File("out/" + kino_upper + "/" + album_upper + "/01 x.mp3", "hours of work");
  tree_.File("out/" + kino_upper + "/" + album_upper + "/02 SONG.mp3", "old");
  ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_EQ(StageLines("3/5: Creating output directory tree..."),
            (std::vector<std::string>{"Renaming: " + kino_upper + " to " + kino,
                                      "Renaming: " + kino + Native("/") + album_upper + " to " +
                                          kino + Native("/") + album}));
  EXPECT_EQ(
      StageLines("4/5: Deleting output files..."),
      std::vector<std::string>{"Deleting: " + out_ + Native(kino + "/" + album + "/02 SONG.mp3")});
  EXPECT_EQ(converter_.calls,
            std::vector<std::string>{"0 " + kino + "/" + album + "/02 Song.flac"});
  EXPECT_TRUE(display_.messages.empty());
  EXPECT_EQ(tree_.List("out"),
            (std::vector<std::string>{"out/" + kino + "/", "out/" + kino + "/" + album + "/",
                                      "out/" + kino + "/" + album + "/01 x.mp3",
                                      "out/" + kino + "/" + album + "/02 Song.mp3"}));
  EXPECT_EQ(tree_.Read("out/" + kino + "/" + album + "/01 x.mp3"), "hours of work");
  // The view at the end shows the new names.
  for (const testing::ViewRow& row : display_.output_rows) {
    EXPECT_EQ(row.text.find(kino_upper), std::string::npos) << row.text;
  }

  display_.confirmations.clear();
  ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_EQ(Log(), Concat(Concat(Concat(Concat(kStage1, kStage2), kStage3), kStage4), kStage5));
  EXPECT_EQ(converter_.calls.size(), 1U);
}

// A folder that cannot take its input's name (a file held open in it) is
// told of, and its tracks stay, matched as they stand: no run deletes and
// converts them again.
TEST_F(SyncRunTest, FolderThatCannotBeRenamedIsToldAndItsTracksAreKept) {
  if (!kWindows) GTEST_SKIP() << "Linux names compare exactly: no folder matches in other letters";
  tree_.File("in/Album/01 x.flac");
  tree_.File("in/Album/02 y.flac");
  tree_.File("in/Album/CD2/03 z.flac");
  tree_.File("out/ALBUM/01 x.mp3", "hours of work");
  tree_.File("out/ALBUM/CD2/03 z.mp3", "more work");
  fs_.Fail("RenameFolder", "/ALBUM");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    display_.messages.clear();
    converter_.calls.clear();
    ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);
    const std::string told = "Failed to rename: " + out_ + "ALBUM to " + out_ + "Album";
    EXPECT_EQ(display_.messages, std::vector<std::string>{told});
    EXPECT_EQ(StageLines("3/5: Creating output directory tree..."), std::vector<std::string>{told});
    EXPECT_TRUE(StageLines("4/5: Deleting output files...").empty());
    // Only the track that has no MP3 yet, the first time, into the folder
    // as it is named.
    EXPECT_EQ(converter_.calls, run == 0 ? std::vector<std::string>{"0 Album/02 y.flac"}
                                         : std::vector<std::string>{});
    if (run == 0) {
      EXPECT_EQ(converter_.outputs, std::vector<std::string>{out_ + Native("ALBUM/02 y.mp3")});
    }
    EXPECT_EQ(tree_.Read("out/ALBUM/01 x.mp3"), "hours of work");
    EXPECT_EQ(tree_.Read("out/ALBUM/CD2/03 z.mp3"), "more work");
  }
}

TEST_F(SyncRunTest, IdenticalTreesRunTheBarToTheFolderCount) {
  for (const char* t : {"in/a/1.mp3", "in/b/2.mp3", "out/a/1.mp3", "out/b/2.mp3"}) tree_.File(t);
  Run();
  EXPECT_EQ(display_.Lines("max "),
            (std::vector<std::string>{"max 5", "max 2", "max 2", "max 4", "max 4"}));
  // The log, and the first time the mark that the output is a mirror.
  EXPECT_TRUE(fs_.calls.empty() || std::all_of(fs_.calls.begin(), fs_.calls.end(),
                                               [](const std::string& c) {
                                                 return c.rfind("CreateTextFile", 0) == 0 ||
                                                        c.ends_with(Native("/.korvane-mirror 34"));
                                               }))
      << ::testing::PrintToString(fs_.calls);
}

// A stray file where a folder goes costs that folder one run, nothing else:
// everything else is mirrored, stage 4 deletes the file as one without a
// source, and the next run makes the folder.
TEST_F(SyncRunTest, FileWhereAFolderGoesIsToldDeletedAndTheNextRunMakesTheFolder) {
  tree_.File("in/Artist/x.mp3");
  tree_.File("in/Artist/Sub/z.mp3");
  tree_.File("in/Before/y.mp3");
  tree_.File("out/Artist", "a file, not a folder");
  EXPECT_EQ(Run().outcome, RunOutcome::kCompleted);
  const std::string told =
      "Failed to create: " + P("out/Artist") + " (a file of that name is in the way)";
  EXPECT_EQ(display_.messages, std::vector<std::string>{told});
  EXPECT_EQ(StageLines("3/5: Creating output directory tree..."),
            (std::vector<std::string>{"Creating: Before", told}));
  EXPECT_EQ(StageLines("4/5: Deleting output files..."),
            std::vector<std::string>{"Deleting: " + P("out/Artist")});
  EXPECT_EQ(tree_.List("out"), (std::vector<std::string>{"out/Before/", "out/Before/y.mp3"}));
  display_.messages.clear();
  EXPECT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_TRUE(display_.messages.empty());
  EXPECT_EQ(tree_.List("out"),
            (std::vector<std::string>{"out/Artist/", "out/Artist/Sub/", "out/Artist/Sub/z.mp3",
                                      "out/Artist/x.mp3", "out/Before/", "out/Before/y.mp3"}));
}

TEST_F(SyncRunTest, OutputRootThatVanishesBeforeStageThreeEndsItWithCode3) {
  tree_.File("in/A/x.mp3");
  bool gone = false;
  // The drive pulled out. A folder that holds an open file cannot be
  // removed on Windows, and the run's lock file is one there: it is the
  // folder of the output root that goes.
  tree_.Folder("drive/out");
  const std::string root = P("drive/out/");
  display_.on_pump = [&] {
    if (!gone) {
      std::error_code error;
      gone = kWindows ? std::filesystem::rename(P("drive"), P("pulled"), error),
      !error          : std::filesystem::remove(std::filesystem::path(root));
    }
  };
  try {
    sync_.Run(in_, root);
    FAIL() << "expected IoError";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 3);
    EXPECT_STREQ(e.what(), "The system cannot find the path specified");
  }
  EXPECT_TRUE(gone);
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
  if (!kWindows) tree_.Link("dangling", P("gone"));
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
       "Input folder is not a folder: " + P("out/keep.jpg")},
      {"same folder", in_, in_, nested},
      {"output inside input", in_, P("in/sub/"), nested},
      {"input inside output", P("in/sub/"), in_, nested},
      // The tree's own root: the file system's root is held, shared, by
      // every run going on beside this test, and a run over it is refused as
      // one over a folder above theirs.
      {"a root that holds everything", in_, P(""), nested},
      {"no output root", in_, "", nested},
      {"missing output", in_, P("gone/"), "Output folder not found: " + P("gone/")},
      {"output is a file", in_, P("out/keep.jpg/"),
       "Output folder is not a folder: " + P("out/keep.jpg")},
  };
  if (!kWindows) {
    cases.push_back({"same folder through a link", P("in_link/"), in_, nested});
    cases.push_back({"output is a link to nothing", in_, P("dangling/"),
                     "Output folder not found: " + P("dangling/")});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = sync_.Run(c.in, c.out);
    EXPECT_EQ(r.outcome, RunOutcome::kRootsRejected);
    EXPECT_EQ(r.message, c.message);
  }
  EXPECT_FALSE(tree_.Exists("prog/logfile.txt"));
  EXPECT_TRUE(fs_.calls.empty()) << ::testing::PrintToString(fs_.calls);
  EXPECT_TRUE(display_.log.empty());
  const std::vector<std::string> tree = PerSystem<std::vector<std::string>>(
      {"dangling", "in/", "in/sub/", "in/sub/a.flac", "in_link", "out/", "out/keep.jpg", "prog/"},
      {"in/", "in/sub/", "in/sub/a.flac", "out/", "out/keep.jpg", "prog/"});
  EXPECT_EQ(tree_.List(), tree);
  EXPECT_EQ(tree_.Read("out/keep.jpg"), "x");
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

// The wrong folder chosen once must not cost the user what it holds: a
// folder that is no mirror yet and holds files that no mirror holds is
// asked about first; Cancel changes nothing. Once a run has completed, the
// folder is a mirror and is not asked about again.
TEST_F(SyncRunTest, FolderThatIsNoMirrorYetIsAskedAboutBeforeItsDocumentsGo) {
  tree_.File("in/Music/01.mp3");
  tree_.File("out/Documents/letter.txt", "dear");
  tree_.File("out/Photos/pic.jpg", "photo");
  tree_.File("out/Photos/cover.jpg", "art is a mirror's");
  tree_.File("out/Music/old.mp3", "old");
  const std::map<std::string, std::string> before = Snapshot("out");
  display_.confirm_answers = {false};
  const RunResult cancelled = Run();
  EXPECT_EQ(cancelled.outcome, RunOutcome::kCancelled);
  // The first of them in the scan's order, which is the file system's.
  std::string question;
  for (const char* first : {"out/Documents/letter.txt", "out/Photos/pic.jpg"}) {
    const std::string text = "The output folder holds 2 files that are not music, such as " +
                             P(first) + ". They will be deleted. Continue?";
    if (cancelled.message == text) question = text;
  }
  EXPECT_FALSE(question.empty()) << cancelled.message;
  EXPECT_EQ(cancelled.message, question);
  EXPECT_EQ(display_.confirmations, std::vector<std::string>{question});
  EXPECT_EQ(Snapshot("out"), before);
  EXPECT_FALSE(tree_.Exists("out/.korvane-mirror"));
  EXPECT_EQ(Log(), kStage1);

  display_.confirmations.clear();
  ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_EQ(display_.confirmations, (std::vector<std::string>{question, "Finished. Open log?"}));
  EXPECT_EQ(tree_.List("out"), (std::vector<std::string>{"out/Music/", "out/Music/01.mp3"}));
  EXPECT_TRUE(tree_.Exists("out/.korvane-mirror"));
  // The mark is the run's own: no row, no count, never deleted.
  for (const testing::ViewRow& row : display_.output_rows) {
    EXPECT_EQ(row.text.find("korvane-mirror"), std::string::npos);
  }

  tree_.File("out/notes.txt", "the mirror's own stale file");
  display_.confirmations.clear();
  ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_EQ(display_.confirmations, std::vector<std::string>{"Finished. Open log?"});
  EXPECT_FALSE(tree_.Exists("out/notes.txt"));
  EXPECT_TRUE(tree_.Exists("out/.korvane-mirror"));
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

// Another run over the same output, in this process or another, would
// delete this run's temporary files as files without a source; one over a
// folder above it would remove its output in stage 2, one over a folder
// below it would delete its files in the making. Each is refused before it
// reads or writes anything, naming this run's folder, until this run has
// ended; a run into a folder beside it goes on at once.
TEST_F(SyncRunTest, RunsOverTheSameOutputOrOneAboveOrBelowItAreRefusedBesideItNot) {
  tree_.File("in/a.flac");
  tree_.File("in/below/b.mp3");  // so that every run keeps out/below
  tree_.Folder("out/below");
  tree_.Folder("beside");
  // The other run's own folders lie elsewhere: a run over the folder above
  // this output would hold them.
  TempTree elsewhere;
  elsewhere.Folder("in");
  elsewhere.Folder("prog");
  const std::string other_in = elsewhere.Path("in/");
  struct Case {
    const char* what;
    std::string output;
    bool refused;
  };
  const Case cases[] = {
      {"the same folder", out_, true},
      {"a folder below it", P("out/below/"), true},
      {"the folder above it", P(""), true},
      {"a folder beside it", P("beside/"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultyFileSystem other_fs;
    RecordingDisplay other_display;
    FakeConverter other_converter(other_in);
    Synchronizer other(
        RunServices{other_fs, other_display, other_converter, shell_, elsewhere.Path("prog/")});
    other_display.confirm_answers = {false};
    std::vector<RunResult> during;
    display_.on_pump = [&] {
      if (during.empty()) during.push_back(other.Run(other_in, c.output));
    };
    display_.confirm_answers = {false};
    EXPECT_EQ(Run().outcome, RunOutcome::kCompleted);
    display_.on_pump = nullptr;
    ASSERT_EQ(during.size(), 1U);
    if (!c.refused) {
      EXPECT_EQ(during[0].outcome, RunOutcome::kCompleted) << during[0].message;
      continue;
    }
    EXPECT_EQ(during[0].outcome, RunOutcome::kOutputLocked);
    EXPECT_EQ(during[0].message, "Another run is using the output folder: " + out_);
    EXPECT_TRUE(other_fs.calls.empty()) << ::testing::PrintToString(other_fs.calls);
    EXPECT_TRUE(other_display.log.empty());
    EXPECT_FALSE(elsewhere.Exists("prog/logfile.txt"));
    EXPECT_TRUE(tree_.Exists("out/a.mp3"));
    // Once the first run has ended, the lock is free.
    EXPECT_EQ(other_fs.LockFolder(c.output).state, LockState::kHeld);
  }
}

// Where the output's file system keeps no lock of any form, the run says
// so, once, in a box and in the log, and goes on: another run there would
// not be noticed, and the user is told so rather than left to believe it.
TEST_F(SyncRunTest, AnOutputThatCannotBeLockedIsToldOnceAndTheRunGoesOn) {
  tree_.File("in/a.mp3");
  FaultyFileSystem fs;
  fs.locks_refused = true;
  FakeConverter converter(in_);
  Synchronizer sync(RunServices{fs, display_, converter, shell_, P("prog/")});
  display_.confirm_answers = {false};
  const RunResult result = sync.Run(in_, out_);
  EXPECT_EQ(result.outcome, RunOutcome::kCompleted);
  const std::string text =
      "The output folder cannot be locked: another run there would not be noticed";
  EXPECT_EQ(display_.messages, std::vector<std::string>{text});
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), text), 1);
  EXPECT_TRUE(tree_.Exists("out/a.mp3"));
}

// A full output (a USB stick) would fail every track after the first that
// found it so, each with a box of its own. It is told once, after that
// track's own failure, and stage 5 ends there; the run completes.
TEST_F(SyncRunTest, FullOutputIsToldOnceAndStageFiveTransfersNothingMore) {
  for (const char* name : {"a.flac", "b.mp3", "c.ogg", "d.wma", "e.ape"})
    tree_.File("in/" + std::string(name));
  struct Case {
    const char* what;
    bool converter_full;
    bool copies_full;
  };
  const Case cases[] = {
      {"every copy and conversion finds it full", true, true},
      {"only the copies find it full", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tree_.Path("out"));
    tree_.Folder("out");
    FaultyFileSystem fs;
    if (c.copies_full) fs.Fail("CopyFile", "", 112);
    FakeConverter converter(in_);
    converter.all_full = c.converter_full;
    RecordingDisplay display;
    Synchronizer sync(RunServices{fs, display, converter, shell_, P("prog/")});
    ASSERT_EQ(sync.Run(in_, out_).outcome, RunOutcome::kCompleted);

    const std::vector<std::string> log = Log();
    const auto full = std::find(log.begin(), log.end(), "Output folder full: " + out_);
    ASSERT_NE(full, log.end());
    EXPECT_EQ(full + 1, log.end()) << "nothing after it";
    const std::string failed = *(full - 1);
    EXPECT_TRUE(failed.starts_with("Failed to copy: ") || failed.starts_with("Failed to convert: "))
        << failed;
    EXPECT_EQ(display.messages, (std::vector<std::string>{failed, "Output folder full: " + out_}));
    std::size_t copies = 0;
    for (const std::string& call : fs.calls) copies += call.starts_with("CopyFile ") ? 1 : 0;
    if (c.converter_full) {
      // The first track that was tried found the output full.
      EXPECT_EQ(copies + converter.calls.size(), 1U);
    } else {
      EXPECT_EQ(copies, 1U);
      EXPECT_TRUE(failed.starts_with("Failed to copy: "));
    }
    EXPECT_EQ(display.confirmations, std::vector<std::string>{"Finished. Open log?"});
  }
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
  // A link that the system can only delete with its target stays.
  tree_.File("out/A/link.jpg");
  fs_.SkipAsLink("link.jpg");
  Run();
  const std::vector<std::string> log = Log();
  const std::vector<std::string> stage4(std::find(log.begin(), log.end(), kStage4[1]) + 1,
                                        std::find(log.begin(), log.end(), kStage5[1]) - 1);
  std::vector<std::string> sorted = stage4;
  std::sort(sorted.begin(), sorted.end());
  const std::string o = out_ + Native("A/");
  EXPECT_EQ(sorted, (std::vector<std::string>{
                        "Deleting: " + o + capitals, "Deleting: " + o + "cover.jpg",
                        "Deleting: " + o + "link.jpg", "Deleting: " + o + "locked.txt",
                        "Deleting: " + o + "ro.txt", "Failed to delete: " + o + "locked.txt",
                        "Failed to delete: " + o + "ro.txt", "Skipped link: " + o + "link.jpg"}));
  // Each failure line follows its own deletion line.
  for (const auto& [name, failure] : {std::pair{"locked.txt", "Failed to delete: "},
                                      {"ro.txt", "Failed to delete: "},
                                      {"link.jpg", "Skipped link: "}}) {
    const auto del = std::find(stage4.begin(), stage4.end(), "Deleting: " + o + name);
    ASSERT_NE(del + 1, stage4.end());
    EXPECT_EQ(*(del + 1), failure + o + name);
  }
  std::vector<std::string> messages = display_.messages;
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"Failed to delete: " + o + "locked.txt",
                                                "Failed to delete: " + o + "ro.txt",
                                                "Skipped link: " + o + "link.jpg"}));
  EXPECT_TRUE(tree_.Exists("out/A/link.jpg"));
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
  EXPECT_EQ(stage5, (std::vector<std::string>{
                        "Failed to convert: " + in_ + Native("g.flac"),
                        "Failed to copy: " + in_ + Native("locked/h.mp3"),
                        "Transfering: " + in_ + Native("a.mp3 to ") + out_ + Native("a.mp3"),
                        "Transfering: " + in_ + Native("b.wma to ") + out_ + Native("b.wma"),
                        "Transfering: " + in_ + Native("c.flac to ") + out_ + Native("c.mp3"),
                        "Transfering: " + in_ + Native("d.ogg to ") + out_ + Native("d.mp3"),
                        "Transfering: " + in_ + Native("e.ape to ") + out_ + Native("e.mp3")}));
  std::vector<std::string> messages = display_.messages;
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Failed to convert: " + in_ + Native("g.flac"),
                                      "Failed to copy: " + in_ + Native("locked/h.mp3")}));
  // f.MP3 is shown and selected like any track, then nothing is done.
  EXPECT_EQ(display_.Lines("activity Transfering: " + in_ + Native("f.MP3")).size(), 1U);
  // The converter got the kinds by their exact extension.
  std::vector<std::string> calls = converter_.calls;
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"0 c.flac", "0 g.flac", "1 d.ogg", "2 e.ape"}));
}

// A FAT or exFAT drive refuses names that are legal where the collection
// lives. The codes are those the platform gives for such a refusal.
// Names that Linux file systems hold and FAT refuses; Windows refuses them
// on every file system, so there the test's own tree holds plain names and
// the refusal is the injected one alone.
const std::string kLive = testing::PerSystem<std::string>("Live: 1999", "Live 1999");
const std::string kBad = testing::PerSystem<std::string>("bad?", "bad");
const std::string kLiveTrack = testing::PerSystem<std::string>("live?", "live");

TEST_F(SyncRunTest, FolderNameTheOutputRefusesIsSkippedWithOneMessageAndTheRunCompletes) {
  for (const int code : {123, 206}) {
    SCOPED_TRACE(code);
    TempTree tree;
    tree.File("in/" + kLive + "/cover.mp3");
    tree.File("in/" + kLive + "/CD1/01.mp3");
    tree.File("in/" + kLive + "/CD2/02.flac");
    tree.File("in/Studio/a.mp3", "a");
    tree.File("in/Studio/b.flac");
    tree.File("in/top.mp3", "top");
    tree.Folder("out");
    tree.Folder("prog");
    const std::string in = Native(tree.Path("in/"));
    const std::string out = Native(tree.Path("out/"));
    FaultyFileSystem fs;
    fs.Fail("CreateFolder", "/" + kLive, code);
    RecordingDisplay display;
    FakeConverter converter(in);
    Synchronizer sync(RunServices{fs, display, converter, shell_, tree.Path("prog/")});

    ASSERT_EQ(sync.Run(in, out).outcome, RunOutcome::kCompleted);

    const std::string refused = "Failed to create: " + out + kLive;
    EXPECT_EQ(display.messages, std::vector<std::string>{refused});
    const std::string log = tree.Read("prog/logfile.txt");
    EXPECT_NE(log.find("3/5: Creating output directory tree...\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\n" + refused + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(kLive + Native("/CD")), std::string::npos) << "nothing below it is tried";
    EXPECT_EQ(log.find("Transfering: " + in + Native("Live")), std::string::npos);
    EXPECT_NE(log.find("Creating: Studio\r\n"), std::string::npos);
    // One attempt for the album, none for its CDs.
    EXPECT_EQ(
        std::count_if(fs.calls.begin(), fs.calls.end(),
                      [](const std::string& c) { return c.find("Live") != std::string::npos; }),
        1);
    EXPECT_EQ(converter.calls, std::vector<std::string>{"0 Studio/b.flac"});
    // Nor is a track below it planned, for a converter to start on ahead.
    ASSERT_EQ(converter.plans.size(), 1U);
    EXPECT_EQ(converter.plans[0],
              (std::vector<PlannedConversion>{{TrackKind::kFlac, in + Native("Studio/b.flac"),
                                               out + Native("Studio/b.mp3"), std::nullopt}}));
    EXPECT_EQ(tree.List("out"), (std::vector<std::string>{"out/Studio/", "out/Studio/a.mp3",
                                                          "out/Studio/b.mp3", "out/top.mp3"}));
    EXPECT_EQ(display.stage, "5/5: All files added");
  }
}

// A folder that cannot be made for any other reason is told with its
// cause, nothing below it is attempted, and the rest of the run goes on;
// only a missing parent (the output itself is gone) ends the run.
TEST_F(SyncRunTest, FolderThatCannotBeCreatedIsToldWithItsCauseAndTheRunGoesOn) {
  struct Case {
    int code;
    const char* cause;  // nullptr: the run ends with the error
  };
  for (const Case c : {Case{5, "File access denied"}, Case{112, "I/O error 112"},
                       Case{31, "I/O error 31"}, Case{3, nullptr}}) {
    SCOPED_TRACE(c.code);
    TempTree tree;
    tree.File("in/Album/a.mp3");
    tree.File("in/Album/CD1/b.mp3");
    tree.File("in/Other/c.mp3");
    tree.Folder("out");
    tree.Folder("prog");
    FaultyFileSystem fs;
    fs.Fail("CreateFolder", "/Album", c.code);
    RecordingDisplay display;
    FakeConverter converter(Native(tree.Path("in/")));
    Synchronizer sync(RunServices{fs, display, converter, shell_, Native(tree.Path("prog/"))});
    if (c.cause == nullptr) {
      try {
        sync.Run(Native(tree.Path("in/")), Native(tree.Path("out/")));
        ADD_FAILURE() << "the run went on";
      } catch (const IoError& e) {
        EXPECT_EQ(e.code(), c.code);
      }
      EXPECT_TRUE(display.confirmations.empty()) << "no completion";
      continue;
    }
    EXPECT_EQ(sync.Run(Native(tree.Path("in/")), Native(tree.Path("out/"))).outcome,
              RunOutcome::kCompleted);
    EXPECT_EQ(display.messages,
              std::vector<std::string>{"Failed to create: " + Native(tree.Path("out/Album")) +
                                       " (" + c.cause + ")"});
    EXPECT_EQ(tree.List("out"), (std::vector<std::string>{"out/Other/", "out/Other/c.mp3"}));
  }
}

TEST_F(SyncRunTest, TrackNameTheOutputRefusesGivesACreateFailureNamingTheOutputPath) {
  tree_.File("in/A/" + kBad + ".mp3", "refused");
  tree_.File("in/A/" + kLiveTrack + ".flac");
  tree_.File("in/A/good.mp3", "good");
  tree_.File("in/A/song.ogg");
  tree_.File("in/A/locked.mp3");
  fs_.Fail("CopyFile", "/" + kBad + ".mp3", 123);
  fs_.Fail("CopyFile", "/locked.mp3", 5);  // not the name's fault
  converter_.refuse_name_of = "A/" + kLiveTrack + ".flac";
  ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);
  const std::vector<std::string> failures = {
      "Failed to copy: " + in_ + Native("A/locked.mp3"),
      "Failed to create: " + out_ + Native("A/" + kBad + ".mp3"),
      "Failed to create: " + out_ +
          Native("A/" + kLiveTrack + ".mp3"),  // the MP3 is what is refused
  };
  std::vector<std::string> messages = display_.messages;
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, failures);
  std::vector<std::string> stage5 = StageLines(kStage5[1]);
  EXPECT_EQ(
      stage5,
      Concat(failures,
             {"Transfering: " + in_ + Native("A/good.mp3 to ") + out_ + Native("A/good.mp3"),
              "Transfering: " + in_ + Native("A/song.ogg to ") + out_ + Native("A/song.mp3")}));
  EXPECT_EQ(tree_.List("out"),
            (std::vector<std::string>{"out/A/", "out/A/good.mp3", "out/A/song.mp3"}));
}

TEST_F(SyncRunTest, TrackWhoseTagsCannotBeCopiedIsKeptReportedAndNotConvertedAgain) {
  tree_.File("in/A/a.flac");
  tree_.File("in/A/b.ogg");
  tree_.File("in/A/c.ape");
  converter_.untagged_on = "A/b.ogg";
  Run();
  EXPECT_EQ(tree_.List("out"),
            (std::vector<std::string>{"out/A/", "out/A/a.mp3", "out/A/b.mp3", "out/A/c.mp3"}));
  std::vector<std::string> log = Log();
  std::vector<std::string> stage5(std::find(log.begin(), log.end(), kStage5[1]) + 1, log.end());
  // The transfer line, then the report right after it; the run goes on with
  // the other tracks (in the order the folder listing gave them).
  const std::string b_line =
      "Transfering: " + in_ + Native("A/b.ogg to ") + out_ + Native("A/b.mp3");
  const auto b = std::find(stage5.begin(), stage5.end(), b_line);
  ASSERT_NE(b, stage5.end());
  ASSERT_NE(b + 1, stage5.end());
  EXPECT_EQ(*(b + 1), "Tags not copied: " + in_ + Native("A/b.ogg"));
  std::sort(stage5.begin(), stage5.end());
  EXPECT_EQ(stage5, (std::vector<std::string>{
                        "Tags not copied: " + in_ + Native("A/b.ogg"),
                        "Transfering: " + in_ + Native("A/a.flac to ") + out_ + Native("A/a.mp3"),
                        b_line,
                        "Transfering: " + in_ + Native("A/c.ape to ") + out_ + Native("A/c.mp3"),
                    }));
  EXPECT_EQ(display_.messages,
            std::vector<std::string>{"Tags not copied: " + in_ + Native("A/b.ogg")});

  // The MP3 without tags is the track's counterpart: the next run leaves it.
  converter_.calls.clear();
  display_.messages.clear();
  Run();
  EXPECT_TRUE(converter_.calls.empty());
  EXPECT_TRUE(display_.messages.empty());
  EXPECT_EQ(tree_.Read("out/A/b.mp3"), "mp3 of " + in_ + Native("A/b.ogg"));
}

// An update compares each track with its natural counterpart by the times
// the scans learnt: a copy whose source is newer by more than 2 s, a
// converted track whose time differs from its MP3's by more than 2 s either
// way (the MP3 was stamped with it: a backup restored is older); an hour
// apart is a change here, off FAT. Copies are copied again, conversions
// converted again, re-tagged or left alone, as the converter says; what it
// cannot do keeps the old file, and whatever is up to date or has another
// counterpart is left alone. A run without the option does as it always
// did.
TEST_F(SyncRunTest, UpdateBringsExactlyTheTracksWhoseSourceChangedUpToDate) {
  using namespace std::chrono;
  const FileTime made = sys_days(2024y / May / 1) + 12h;
  const auto native = CreateNativeFileSystem();
  // Entry, its counterpart, the source's time ahead of the counterpart's.
  struct Pair {
    const char* entry;
    const char* counterpart;
    seconds ahead;
  };
  const Pair pairs[] = {
      {"Fat/plus2.flac", "Fat/plus2.mp3", 2s},
      {"Fat/plus3600.flac", "Fat/plus3600.mp3", 3600s},
      {"Fat/plus3602.flac", "Fat/plus3602.mp3", 3602s},
      {"Fat/plus10.flac", "Fat/plus10.mp3", 10s},
      {"Fat/plus3603.ogg", "Fat/plus3603.mp3", 3603s},
      {"Fat/older.flac", "Fat/older.mp3", -100000s},    // an earlier version's mirror
      {"Fat/restored.flac", "Fat/restored.mp3", -10s},  // a backup restored
      {"Copy/new.mp3", "Copy/new.mp3", 60s},
      {"Copy/older.mp3", "Copy/older.mp3", -10s},
      {"Copy/same.wma", "Copy/same.wma", 1s},
      {"Other/Song.mp3", "Other/Song.wma", 60s},  // present, but through another file
      {"Tags/retag.flac", "Tags/retag.mp3", 60s},
      {"Tags/unreadable.ape", "Tags/unreadable.mp3", 60s},
      {"Fail/broken.flac", "Fail/broken.mp3", 60s},
  };
  for (const Pair& p : pairs) {
    tree_.File(std::string("in/") + p.entry, std::string("source of ") + p.entry);
    tree_.File(std::string("out/") + p.counterpart, "old");
    ASSERT_TRUE(native->SetModificationTime(P(std::string("out/") + p.counterpart), made));
    ASSERT_TRUE(native->SetModificationTime(P(std::string("in/") + p.entry), made + p.ahead));
  }
  tree_.File("in/New/fresh.flac");
  tree_.File("out/Old/gone.mp3");  // a removal in stage 2 keeps the others' times
  converter_.retag = {{"Tags/retag.flac", ConversionOutcome::kTagsUpdated},
                      {"Tags/unreadable.ape", ConversionOutcome::kTagsNotUpdated},
                      // Its MP3 keeps no identity: the converter leaves it.
                      {"Fat/older.flac", ConversionOutcome::kUnchanged}};
  converter_.fail_on = "Fail/broken.flac";
  const auto in = [&](const std::string& rel) { return in_ + Native(rel); };
  const auto out = [&](const std::string& rel) { return out_ + Native(rel); };
  const auto transfer = [&](const std::string& entry, const std::string& target) {
    return "Transfering: " + in(entry) + " to " + out(target);
  };

  // Without the option: only the new track, as ever.
  ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_EQ(StageLines(kStage5[1]),
            std::vector<std::string>{transfer("New/fresh.flac", "New/fresh.mp3")});
  EXPECT_EQ(converter_.calls, std::vector<std::string>{"0 New/fresh.flac"});
  EXPECT_TRUE(converter_.updates.empty());
  ASSERT_EQ(converter_.plans.size(), 1U);
  ASSERT_EQ(converter_.plans[0].size(), 1U);
  EXPECT_EQ(converter_.plans[0][0].update, std::nullopt);
  for (const Pair& p : pairs) EXPECT_EQ(tree_.Read(std::string("out/") + p.counterpart), "old");

  tree_.File("out/Old/gone.mp3");
  converter_.calls.clear();
  display_.messages.clear();
  Synchronizer update(RunServices{fs_, display_, converter_, shell_, P("prog/"), nullptr,
                                  RunOptions{.update = true}});
  ASSERT_EQ(update.Run(in_, out_).outcome, RunOutcome::kCompleted);
  std::vector<std::string> lines = {
      transfer("Fat/plus10.flac", "Fat/plus10.mp3"),
      transfer("Fat/plus3600.flac", "Fat/plus3600.mp3"),
      transfer("Fat/plus3602.flac", "Fat/plus3602.mp3"),
      transfer("Fat/restored.flac", "Fat/restored.mp3"),
      transfer("Fat/plus3603.ogg", "Fat/plus3603.mp3"),
      transfer("Copy/new.mp3", "Copy/new.mp3"),
      "Updating tags: " + in("Tags/retag.flac") + " to " + out("Tags/retag.mp3"),
      "Tags not copied: " + in("Tags/unreadable.ape"),
      "Failed to convert: " + in("Fail/broken.flac"),
  };
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(StageLines(kStage5[1]), lines);
  std::vector<std::string> messages = display_.messages;
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"Failed to convert: " + in("Fail/broken.flac"),
                                                "Tags not copied: " + in("Tags/unreadable.ape")}));

  // Each update came with its source's size and time as the scan found
  // them, and was planned as one, in the order of the calls.
  std::map<std::string, FileStat> updates;
  for (const char* entry : {"Fat/plus10.flac", "Fat/plus3600.flac", "Fat/plus3602.flac",
                            "Fat/plus3603.ogg", "Fat/older.flac", "Fat/restored.flac",
                            "Tags/retag.flac", "Tags/unreadable.ape", "Fail/broken.flac"}) {
    updates[entry] = *native->Stat(in(entry));
  }
  EXPECT_EQ(converter_.updates, updates);
  ASSERT_EQ(converter_.plans.size(), 2U);
  std::vector<std::string> planned;
  for (const PlannedConversion& c : converter_.plans[1]) {
    EXPECT_EQ(c.update, native->Stat(c.input_file)) << c.input_file;
    std::string entry = c.input_file.substr(in_.size());
    std::replace(entry.begin(), entry.end(), PathSeparator(), '/');
    planned.push_back(std::to_string(static_cast<int>(c.kind)) + " " + entry);
  }
  EXPECT_EQ(planned, converter_.calls);

  // What was done, and what was left as it was.
  EXPECT_EQ(tree_.Read("out/Copy/new.mp3"), "source of Copy/new.mp3");
  EXPECT_EQ(native->Stat(out("Copy/new.mp3")), native->Stat(in("Copy/new.mp3")));
  EXPECT_EQ(tree_.Read("out/Fat/plus10.mp3"), "mp3 of " + in("Fat/plus10.flac"));
  EXPECT_EQ(tree_.Read("out/Fat/plus3603.mp3"), "mp3 of " + in("Fat/plus3603.ogg"));
  EXPECT_EQ(tree_.Read("out/Fat/plus3600.mp3"), "mp3 of " + in("Fat/plus3600.flac"));
  EXPECT_EQ(tree_.Read("out/Fat/restored.mp3"), "mp3 of " + in("Fat/restored.flac"));
  EXPECT_EQ(tree_.Read("out/Tags/retag.mp3"), "old, new tags");
  for (const char* kept : {"Fat/plus2.mp3", "Fat/older.mp3", "Copy/same.wma", "Copy/older.mp3",
                           "Other/Song.wma", "Tags/unreadable.mp3", "Fail/broken.mp3"}) {
    EXPECT_EQ(tree_.Read(std::string("out/") + kept), "old") << kept;
    EXPECT_EQ(native->Stat(out(kept))->modified, made) << kept;
  }
  EXPECT_FALSE(tree_.Exists("out/Other/Song.mp3"));
  // Updated files keep their names: the view shows what a scan finds.
  EXPECT_EQ(Sorted(display_.output_rows), OutputAsScanned());

  // What failed is tried again, and only that; the MP3 without an identity
  // is asked about again (the converter reads its tag, and leaves it).
  converter_.calls.clear();
  converter_.retag.erase("Tags/retag.flac");
  converter_.retag.erase("Tags/unreadable.ape");
  converter_.fail_on.clear();
  ASSERT_EQ(update.Run(in_, out_).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(
      std::set<std::string>(converter_.calls.begin(), converter_.calls.end()),
      (std::set<std::string>{"0 Fail/broken.flac", "2 Tags/unreadable.ape", "0 Fat/older.flac"}));
}

// The tracks named to be transferred again are, whatever their times and
// without --update: converted again in full (never only re-tagged), copied
// again; a track whose counterpart is another file, and a name that is no
// input entry, are left alone, and so is every other track.
TEST_F(SyncRunTest, TransferAgainTakesTheNamedTracksInFullWhateverTheirTimes) {
  const char* const sources[] = {"A/damaged.flac", "A/stale.ogg", "A/good.flac", "A/copy.mp3",
                                 "A/other.mp3"};
  for (const char* rel : sources)
    tree_.File(std::string("in/") + rel, std::string("source of ") + rel);
  for (const char* rel :
       {"A/damaged.mp3", "A/stale.mp3", "A/good.mp3", "A/copy.mp3", "A/other.wma"}) {
    tree_.File(std::string("out/") + rel, "old");
  }
  // Its audio is the MP3's: an update would only rewrite its tags.
  converter_.retag = {{"A/damaged.flac", ConversionOutcome::kTagsUpdated}};
  RunOptions options;
  for (const char* rel :
       {"A/damaged.flac", "A/stale.ogg", "A/copy.mp3", "A/other.mp3", "A/gone.flac"}) {
    options.transfer_again.insert(Native(rel));
  }
  Synchronizer again(RunServices{fs_, display_, converter_, shell_, P("prog/"), nullptr, options});
  ASSERT_EQ(again.Run(in_, out_).outcome, RunOutcome::kCompleted);
  const auto native = CreateNativeFileSystem();
  EXPECT_EQ(std::set<std::string>(converter_.calls.begin(), converter_.calls.end()),
            (std::set<std::string>{"0 A/damaged.flac", "1 A/stale.ogg"}));
  EXPECT_EQ(converter_.in_full, (std::set<std::string>{"A/damaged.flac", "A/stale.ogg"}));
  EXPECT_EQ(converter_.updates,
            (std::map<std::string, FileStat>{
                {"A/damaged.flac", *native->Stat(in_ + Native("A/damaged.flac"))},
                {"A/stale.ogg", *native->Stat(in_ + Native("A/stale.ogg"))}}));
  ASSERT_EQ(converter_.plans.size(), 1U);
  ASSERT_EQ(converter_.plans[0].size(), 2U);
  for (const PlannedConversion& c : converter_.plans[0]) EXPECT_TRUE(c.in_full) << c.input_file;
  EXPECT_EQ(tree_.Read("out/A/damaged.mp3"), "mp3 of " + in_ + Native("A/damaged.flac"));
  EXPECT_EQ(tree_.Read("out/A/copy.mp3"), "source of A/copy.mp3");
  EXPECT_EQ(tree_.Read("out/A/good.mp3"), "old");
  EXPECT_EQ(tree_.Read("out/A/other.wma"), "old");
  EXPECT_FALSE(tree_.Exists("out/A/other.mp3"));
  // Brought up to date in place: the view shows what a scan finds.
  EXPECT_EQ(Sorted(display_.output_rows), OutputAsScanned());
}

TEST_F(SyncRunTest, WhatACrashLeftIsCleanedUpWithoutAMessage) {
  // A crash in the middle of a conversion or a copy left its temporary files
  // beside their tracks; the converter's own leftovers are its to discard.
  tree_.File("in/A/song.flac");
  tree_.File("in/A/copy.mp3", "whole");
  const std::string conversion_left = TemporarySibling(out_ + Native("A/song.mp3"));
  const std::string copy_left = TemporarySibling(out_ + Native("A/copy.mp3"));
  tree_.Folder("out/A");
  testing::WriteFile(conversion_left, "half an mp3");
  testing::WriteFile(copy_left, "half a copy");
  Run();
  EXPECT_EQ(converter_.discards, 1);
  EXPECT_TRUE(display_.messages.empty()) << display_.messages.front();
  const std::vector<std::string> log = Log();
  for (const std::string& left : {conversion_left, copy_left}) {
    EXPECT_EQ(std::count(log.begin(), log.end(), "Deleting: " + left), 1) << left;
  }
  EXPECT_EQ(tree_.List("out"),
            (std::vector<std::string>{"out/A/", "out/A/copy.mp3", "out/A/song.mp3"}));
  EXPECT_EQ(tree_.Read("out/A/copy.mp3"), "whole");
  // The converter was asked for the name that the transfer line shows.
  EXPECT_EQ(converter_.outputs, std::vector<std::string>{out_ + Native("A/song.mp3")});
  EXPECT_EQ(log.back().substr(log.back().find(" to ")), " to " + out_ + Native("A/song.mp3"));
}

#ifndef _WIN32  // FIFOs, links, modes and fork are POSIX (Wine makes no links)
TEST_F(SyncRunTest, FifoNamedLikeATrackGivesACopyFailureAtOnce) {
  tree_.Folder("in/A");
  ASSERT_EQ(::mkfifo(tree_.Path("in/A/x.mp3").c_str(), 0644), 0);
  ::alarm(60);  // a copy that blocks ends the test process, not the suite
  EXPECT_EQ(Run().outcome, RunOutcome::kCompleted);
  ::alarm(0);
  EXPECT_EQ(display_.messages,
            std::vector<std::string>{"Failed to copy: " + in_ + Native("A/x.mp3")});
  EXPECT_EQ(Log().back(), "Failed to copy: " + in_ + Native("A/x.mp3"));
  EXPECT_EQ(tree_.List("out"), std::vector<std::string>{"out/A/"});
}
#endif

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
  EXPECT_THROW(Run(), ToolStartError);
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

#ifndef _WIN32  // FIFOs, links, modes and fork are POSIX (Wine makes no links)
// People link albums that are MP3 already into the mirror. Following such a
// link deleted and rewrote files of the collection itself.
TEST_F(SyncRunTest, OutputLinkToAnInputAlbumKeepsTheCollectionWhole) {
  tree_.File("in/Album/01.flac", "flac 1");
  tree_.File("in/Album/02.mp3", "mp3 2");
  tree_.File("in/Album/cover.jpg", "jpeg");
  tree_.File("in/Album/CD2/03.ogg", "ogg 3");
  tree_.File("in/Other/x.mp3", "mp3 x");
  tree_.Link("out/Album", tree_.Path("in/Album"));
  const std::map<std::string, std::string> collection = Snapshot("in");
  // Never followed, and a failure: the album is not mirrored while it stands.
  const std::string skipped =
      "Failed to create: " + out_ + Native("Album") + " (a link of that name is in the way)";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    display_.messages.clear();
    converter_.calls.clear();
    ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);
    EXPECT_EQ(Snapshot("in"), collection);
    EXPECT_TRUE(IsLink(tree_.Path("out/Album")));
    EXPECT_EQ(display_.messages, std::vector<std::string>{skipped});
    EXPECT_TRUE(StageLines("2/5: Removing folders from destination...").empty());
    const std::vector<std::string> stage3 =
        run == 0 ? std::vector<std::string>{"Creating: Other", skipped}
                 : std::vector<std::string>{skipped};
    EXPECT_EQ(StageLines("3/5: Creating output directory tree..."), stage3);
    EXPECT_TRUE(StageLines("4/5: Deleting output files...").empty());
    EXPECT_EQ(StageLines("5/5: Adding new files..."),
              run == 0 ? std::vector<std::string>{"Transfering: " + in_ +
                                                  Native("Other/x.mp3 to ") + out_ + "Other/x.mp3"}
                       : std::vector<std::string>{});
    EXPECT_TRUE(converter_.calls.empty()) << ::testing::PrintToString(converter_.calls);
  }
  // The output view shows the link as a folder, and nothing behind it.
  std::vector<testing::ViewRow> rows = display_.output_rows;
  std::sort(rows.begin(), rows.end(),
            [](const testing::ViewRow& a, const testing::ViewRow& b) { return a.text < b.text; });
  EXPECT_EQ(rows, (std::vector<testing::ViewRow>{
                      {"Album<DIR>", true}, {"Other/x.mp3", false}, {"Other<DIR>", true}}));
}
#endif

#ifndef _WIN32  // FIFOs, links, modes and fork are POSIX (Wine makes no links)
TEST_F(SyncRunTest, StaleFolderLinksGoAsLinksAndADanglingOneWithACounterpartStays) {
  tree_.File("elsewhere/keep.mp3", "not the run's");
  tree_.Link("out/Old", tree_.Path("elsewhere"));        // no counterpart
  tree_.Link("out/Stale/L", tree_.Path("elsewhere"));    // inside a folder that goes
  tree_.Link("out/Gone", tree_.Path("unplugged/Gone"));  // dangling, with counterpart
  tree_.File("in/Gone/CD1/t.mp3");
  tree_.File("in/Gone/u.mp3");
  ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_EQ(tree_.Read("elsewhere/keep.mp3"), "not the run's");
  EXPECT_EQ(tree_.List("elsewhere"), std::vector<std::string>{"elsewhere/keep.mp3"});
  EXPECT_EQ(StageLines("2/5: Removing folders from destination..."),
            (std::vector<std::string>{"Removing: Old", "Removing: Stale", "Removing: Stale/L"}));
  const std::string refused =
      "Failed to create: " + out_ + Native("Gone") + " (a link of that name is in the way)";
  EXPECT_EQ(StageLines("3/5: Creating output directory tree..."),
            std::vector<std::string>{refused});
  EXPECT_TRUE(StageLines("5/5: Adding new files...").empty());
  EXPECT_EQ(display_.messages, std::vector<std::string>{refused});
  EXPECT_EQ(tree_.List("out"), std::vector<std::string>{"out/Gone"});
  EXPECT_TRUE(IsLink(tree_.Path("out/Gone")));
  EXPECT_FALSE(tree_.Exists("unplugged"));
}
#endif

// A flaky share or a permissions slip must not cost the mirror.
TEST_F(SyncRunTest, UnreadableInputFolderRemovesAndDeletesNothing) {
  tree_.File("in/A/Album/01.flac");
  tree_.File("in/B/new.flac");
  tree_.File("out/A/Album/01.mp3", "hours of conversion");
  tree_.File("out/Stale/x.mp3");
  tree_.File("out/junk.txt");
  fs_.Fail("ScanFolder", "in/A/Album");
  ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);
  const std::string failed = "Failed to read: " + in_ + Native("A/Album");
  const std::string nothing = "Nothing removed: the input folder could not be read completely.";
  EXPECT_EQ(Log(),
            (std::vector<std::string>{
                "1/5: Analyzing folders structure...",
                failed,
                "",
                "2/5: Removing folders from destination...",
                nothing,
                "",
                "3/5: Creating output directory tree...",
                "Creating: B",
                "",
                "4/5: Deleting output files...",
                nothing,
                "",
                "5/5: Adding new files...",
                "Transfering: " + in_ + Native("B/new.flac to ") + out_ + Native("B/new.mp3"),
            }));
  EXPECT_EQ(display_.messages, std::vector<std::string>{failed});
  EXPECT_EQ(display_.confirmations, std::vector<std::string>{"Finished. Open log?"});
  EXPECT_EQ(tree_.Read("out/A/Album/01.mp3"), "hours of conversion");
  EXPECT_TRUE(tree_.Exists("out/Stale/x.mp3"));
  EXPECT_TRUE(tree_.Exists("out/junk.txt"));
  EXPECT_EQ(display_.stage, "5/5: All files added");
}

// The input root passed the check before the run, then failed (a share that
// dropped): an input that was not read is no empty input to ask about.
TEST_F(SyncRunTest, InputRootUnreadableWhenScannedAsksNothingAndRemovesNothing) {
  tree_.File("out/Artist/a.mp3");
  tree_.File("out/b.mp3");
  fs_.on_call = [&](const std::string& call) {
    if (call.rfind("CreateTextFile", 0) == 0) fs_.Fail("ScanFolder", "/in");
  };
  ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_EQ(display_.confirmations, std::vector<std::string>{"Finished. Open log?"});
  EXPECT_EQ(display_.messages, std::vector<std::string>{"Failed to read: " + tree_.Path("in")});
  const std::string nothing = "Nothing removed: the input folder could not be read completely.";
  EXPECT_EQ(StageLines("2/5: Removing folders from destination..."),
            std::vector<std::string>{nothing});
  EXPECT_EQ(StageLines("4/5: Deleting output files..."), std::vector<std::string>{nothing});
  EXPECT_EQ(tree_.List("out"),
            (std::vector<std::string>{"out/Artist/", "out/Artist/a.mp3", "out/b.mp3"}));
}

TEST_F(SyncRunTest, UnreadableOutputFolderStaysWithTheFoldersThatHoldIt) {
  tree_.File("in/Late/k.mp3");
  tree_.File("out/Late/k.mp3");
  tree_.File("out/Old/Locked/x.mp3", "unknown to the run");
  tree_.File("out/Old/Sub/y.mp3");
  tree_.File("out/Old/a.mp3");
  tree_.File("out/Old2/z.mp3");
  fs_.Fail("ScanFolder", "out/Old/Locked");
  ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);
  const std::string failed = "Failed to read: " + out_ + Native("Old/Locked");
  EXPECT_EQ(display_.messages, std::vector<std::string>{failed});
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), failed), 1);
  EXPECT_EQ(log[1], failed) << "reported with the stage 1 scan";
  // Old holds the unread folder: neither is removed; its other parts are.
  // (in the order of the listing, which differs between the systems)
  std::vector<std::string> removed = StageLines("2/5: Removing folders from destination...");
  std::sort(removed.begin(), removed.end());
  std::vector<std::string> expected = {"Removing: " + Native("Old/Sub"), "Removing: Old2"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
  EXPECT_EQ(StageLines("4/5: Deleting output files..."),
            std::vector<std::string>{"Deleting: " + out_ + Native("Old/a.mp3")});
  EXPECT_EQ(tree_.Read("out/Old/Locked/x.mp3"), "unknown to the run");
  EXPECT_EQ(tree_.List("out"),
            (std::vector<std::string>{"out/Late/", "out/Late/k.mp3", "out/Old/", "out/Old/Locked/",
                                      "out/Old/Locked/x.mp3"}));
}

#ifndef _WIN32  // FIFOs, links, modes and fork are POSIX (Wine makes no links)
// The same on disk, as a user who cannot read the folder, or can read its
// names but not what they stand for (mode 0644: no search permission): the
// tests run as root, so the run is made in a child that gives up root for
// "nobody".
TEST_F(SyncRunTest, UnreadableInputAlbumOnDiskKeepsItsMirror) {
  tree_.File("in/A/Album/01.mp3");
  tree_.File("in/A/Album/02.flac");
  tree_.File("in/B/new.mp3", "new");
  tree_.File("out/A/Album/01.mp3", "mirror");
  tree_.File("out/A/Album/02.mp3", "mirror");
  tree_.File("out/A/Album/cover.jpg", "mirror");
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  if (uid == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user \"nobody\" to run as";
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    std::error_code ec;
    ASSERT_EQ(::lchown(tree_.root().c_str(), uid, gid), 0);
    for (auto it = std::filesystem::recursive_directory_iterator(tree_.root(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      ASSERT_EQ(::lchown(it->path().c_str(), uid, gid), 0) << it->path();
    }
  }
  const std::string album = tree_.Path("in/A/Album");
  for (const mode_t mode : {mode_t{0}, mode_t{0644}}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(album.c_str(), mode), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
        ::_exit(76);
      }
      if (::access(tree_.root().c_str(), R_OK | W_OK | X_OK) != 0) ::_exit(77);
      if (::access((album + "/01.mp3").c_str(), F_OK) == 0) ::_exit(78);
      int status = 1;
      try {
        status = Run().outcome == RunOutcome::kCompleted ? 0 : 1;
      } catch (...) {
        status = 2;
      }
      std::string messages;
      for (const std::string& m : display_.messages) messages += m + "\n";
      testing::WriteFile(tree_.Path("prog/messages.txt"), messages);
      ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(album.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    switch (WEXITSTATUS(status)) {
      case 76:
        GTEST_SKIP() << "cannot give up root for \"nobody\"";
      case 77:
        GTEST_SKIP() << "\"nobody\" cannot reach the temporary folder " << tree_.root();
      case 78:
        GTEST_SKIP() << "a folder with mode " << mode << " stays searchable here";
      default:
        break;
    }
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string failed = "Failed to read: " + album;
    EXPECT_EQ(tree_.Read("prog/messages.txt"), failed + "\n");
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 2U);
    EXPECT_EQ(log[1], failed);
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "Nothing removed: the input folder could not be read completely."),
              2);
    // No folder is made of a track's name, and no track of the album is
    // taken for one to transfer.
    for (const std::string& line : StageLines("3/5: Creating output directory tree...")) {
      EXPECT_EQ(line, "Creating: B");
    }
    EXPECT_EQ(StageLines("5/5: Adding new files..."),
              (std::vector<std::string>{"Transfering: " + in_ + Native("B/new.mp3 to ") + out_ +
                                        Native("B/new.mp3")}));
    EXPECT_EQ(tree_.Read("out/A/Album/01.mp3"), "mirror");
    EXPECT_EQ(tree_.Read("out/A/Album/02.mp3"), "mirror");
    EXPECT_EQ(tree_.Read("out/A/Album/cover.jpg"), "mirror");
    EXPECT_EQ(tree_.Read("out/B/new.mp3"), "new");
    EXPECT_EQ(tree_.List("out/A"),
              (std::vector<std::string>{"out/A/Album/", "out/A/Album/01.mp3", "out/A/Album/02.mp3",
                                        "out/A/Album/cover.jpg"}));
    std::filesystem::remove(tree_.Path("out/B/new.mp3"));
  }
}
#endif

#ifndef _WIN32  // FIFOs, links, modes and fork are POSIX (Wine makes no links)
TEST_F(SyncRunTest, StageFivePlansExactlyTheConversionsItThenAsksForInTheirOrder) {
  // Converted, failing, already present, copied, not a track, behind a kept
  // output link: only the first two kinds are planned.
  tree_.File("in/A/1.flac");
  tree_.File("in/A/2.ogg");
  tree_.File("in/A/3.ape");
  tree_.File("in/A/4.flac");
  tree_.File("in/A/5.mp3");
  tree_.File("in/A/6.FLAC");
  tree_.File("in/B/7.flac");
  tree_.File("in/Linked/8.flac");
  tree_.File("out/B/7.mp3", "present");
  tree_.Folder("elsewhere");
  tree_.Link("out/Linked", tree_.Path("elsewhere"));
  converter_.fail_on = "A/4.flac";
  ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);

  ASSERT_EQ(converter_.plans.size(), 1U);
  std::vector<std::string> planned;
  for (const PlannedConversion& p : converter_.plans[0]) {
    planned.push_back(std::to_string(static_cast<int>(p.kind)) + " " +
                      p.input_file.substr(in_.size()));
    EXPECT_EQ(
        p.output_file,
        out_ + p.input_file.substr(in_.size(), p.input_file.rfind('.') - in_.size()) + ".mp3");
  }
  // The same conversions, in the same (scan) order, as the calls that came.
  EXPECT_EQ(planned, converter_.calls);
  std::vector<std::string> sorted = planned;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted,
            (std::vector<std::string>{"0 A/1.flac", "0 A/4.flac", "1 A/2.ogg", "2 A/3.ape"}));
  std::vector<std::string> outputs;
  for (const PlannedConversion& p : converter_.plans[0]) outputs.push_back(p.output_file);
  EXPECT_EQ(outputs, converter_.outputs);
}
#endif

// A kind beyond the window's is a track only in a run that takes it: its
// conversion is planned and asked for with its row's kind, and its MP3 is
// kept by stage 4 and counts as present. In the window's run over the same
// mirror it is a file like any other, and its MP3 goes as one without a
// source. An extension in another case is never a track.
TEST_F(SyncRunTest, KindsBeyondTheWindowsAreTracksOnlyInARunThatTakesThem) {
  tree_.File("in/A/1.flac");
  tree_.File("in/A/2.m4a");
  tree_.File("in/A/3.wv");
  tree_.File("in/A/4.opus");
  tree_.File("in/A/5.M4A");
  tree_.File("out/A/3.mp3", "made by an earlier run");
  const auto run = [&](TrackKinds kinds) {
    converter_.calls.clear();
    Synchronizer sync(RunServices{fs_, display_, converter_, shell_, P("prog/"), nullptr,
                                  RunOptions{.kinds = kinds}});
    EXPECT_EQ(sync.Run(in_, out_).outcome, RunOutcome::kCompleted);
    std::vector<std::string> calls = converter_.calls;
    std::sort(calls.begin(), calls.end());
    return calls;
  };
  const auto kind = [](TrackKind k) { return std::to_string(static_cast<int>(k)) + " "; };

  std::vector<std::string> taken = {kind(TrackKind::kFlac) + "A/1.flac",
                                    kind(TrackKind::kM4a) + "A/2.m4a",
                                    kind(TrackKind::kOpus) + "A/4.opus"};
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(run(TrackKinds::All()), taken);
  EXPECT_EQ(tree_.Read("out/A/3.mp3"), "made by an earlier run");
  EXPECT_EQ(tree_.List("out"), (std::vector<std::string>{"out/A/", "out/A/1.mp3", "out/A/2.mp3",
                                                         "out/A/3.mp3", "out/A/4.mp3"}));
  ASSERT_EQ(converter_.plans.size(), 1U);
  ASSERT_EQ(converter_.plans[0].size(), 3U);

  EXPECT_EQ(run(TrackKinds::Window()), std::vector<std::string>{});
  EXPECT_EQ(tree_.List("out"), (std::vector<std::string>{"out/A/", "out/A/1.mp3"}));
}

// Runs with the options a device's mirror asks for: folder art, playlists
// and names that a FAT stick can hold, alone and together.
class DeviceRunTest : public SyncRunTest {
 protected:
  ~DeviceRunTest() override {
    // Names that Windows programs cannot write as they stand go through
    // the program's own services, which reach them.
    MyRemoveDir(*native_, P("in"), false, [](const std::string&, DeleteOutcome) {});
  }

  RunResult RunWith(const RunOptions& options) {
    Synchronizer sync(
        RunServices{fs_, display_, converter_, shell_, P("prog/"), nullptr, options, files_.get()});
    return sync.Run(in_, out_);
  }

  // Makes the file `rel` ("/" between names) and the folders on its way
  // with the program's own services, which also make the names that
  // Windows programs cannot write as they stand (a trailing dot or blank, a
  // device name).
  void OddFile(const std::string& rel, const std::string& content = "x") {
    for (std::size_t cut = rel.find('/'); cut != std::string::npos; cut = rel.find('/', cut + 1)) {
      const std::string folder = P(rel.substr(0, cut));
      if (!native_->Attributes(folder)) {
        ASSERT_EQ(native_->CreateFolder(folder), FileOutcome::kDone) << folder;
      }
    }
    ASSERT_EQ(files_->Create(P(rel), content, P(rel)), FileOutcome::kDone) << rel;
  }
  void SetTime(const std::string& rel, FileTime time) {
    ASSERT_TRUE(native_->SetModificationTime(P(rel), time)) << rel;
  }
  std::optional<FileStat> StatOf(const std::string& rel) { return native_->Stat(P(rel)); }

  std::string In(const std::string& rel) const { return in_ + Native(rel); }
  std::string Out(const std::string& rel) const { return out_ + Native(rel); }
  std::string Transfer(const std::string& entry, const std::string& target) const {
    return "Transfering: " + In(entry) + " to " + Out(target);
  }
  // The lines of stages 2 to 5 of the last run, sorted by stage.
  std::vector<std::string> Work() const {
    std::vector<std::string> lines;
    for (const auto& caption : {kStage2[1], kStage3[1], kStage4[1], kStage5[1]}) {
      lines = Concat(lines, StageLines(caption));
    }
    return lines;
  }

  std::unique_ptr<FileSystem> native_ = CreateNativeFileSystem();
  std::unique_ptr<FileBytes> files_ = CreateNativeFileBytes();
};

TEST_F(DeviceRunTest, ArtIsCopiedWithItsTimeKeptWhileItsSourceIsAndAgainWhenNewer) {
  using namespace std::chrono;
  const FileTime then = sys_days(2024y / May / 1) + 12h;
  struct Name {
    const char* name;
    bool art;
  };
  const Name names[] = {
      {"cover.jpg", true},         {"Folder.PNG", true},
      {"front.jpeg", true},        {"AlbumArt_{7A}_Large.jpg", true},
      {"albumartsmall.JPG", true}, {"back.jpg", false},
      {"cover.gif", false},        {"my cover.jpg", false},
      {"cover.jpg.txt", false},    {"frontal.jpg", false},
  };
  std::vector<std::string> expected = {"out/A/", "out/A/song.mp3", "out/B/", "out/B/song.mp3",
                                       "out/C/"};
  std::vector<std::string> lines = {"Creating: A", "Creating: B",
                                    Transfer("A/song.flac", "A/song.mp3"),
                                    Transfer("B/song.flac", "B/song.mp3")};
  for (const Name& n : names) {
    tree_.File(std::string("in/A/") + n.name, std::string("picture ") + n.name);
    SetTime(std::string("in/A/") + n.name, then);
    if (!n.art) continue;
    expected.push_back(std::string("out/A/") + n.name);
    lines.push_back(Transfer(std::string("A/") + n.name, std::string("A/") + n.name));
  }
  tree_.File("in/A/song.flac");
  tree_.File("in/B/song.flac");  // an album without art
  // A copy whose name differs only in case is the art's own copy where the
  // file system takes the two names for one.
  tree_.File("in/C/folder.jpg", "picture");
  tree_.File("out/C/FOLDER.JPG", "picture");
  SetTime("in/C/folder.jpg", then);
  SetTime("out/C/FOLDER.JPG", then);
  if (kWindows) {
    expected.push_back("out/C/FOLDER.JPG");
  } else {
    expected.push_back("out/C/folder.jpg");
    lines.push_back(Transfer("C/folder.jpg", "C/folder.jpg"));
    lines.push_back("Deleting: " + Out("C/FOLDER.JPG"));
  }
  std::sort(expected.begin(), expected.end());
  std::sort(lines.begin(), lines.end());
  const RunOptions art{.art = true};

  ASSERT_EQ(RunWith(art).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(tree_.List("out"), expected);
  std::vector<std::string> work = Work();
  std::sort(work.begin(), work.end());
  EXPECT_EQ(work, lines);
  for (const Name& n : names) {
    if (!n.art) continue;
    const std::string rel = std::string("A/") + n.name;
    EXPECT_EQ(tree_.Read("out/" + rel), std::string("picture ") + n.name);
    EXPECT_EQ(StatOf("out/" + rel), StatOf("in/" + rel)) << rel;
  }
  EXPECT_EQ(Sorted(display_.output_rows), OutputAsScanned());

  ASSERT_EQ(RunWith(art).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(Work(), std::vector<std::string>()) << "a second run does nothing";

  // A newer source is copied again, an hour newer too (this output is no
  // FAT drive, whose summer time would move every time); an older one not.
  tree_.File("in/A/cover.jpg", "new cover");
  tree_.File("in/A/front.jpeg", "new front");
  tree_.File("in/A/Folder.PNG", "new folder");
  SetTime("in/A/cover.jpg", then + 10s);
  SetTime("in/A/front.jpeg", then + 3600s);
  SetTime("in/A/Folder.PNG", then - 10s);
  ASSERT_EQ(RunWith(art).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(Work(), (std::vector<std::string>{Transfer("A/cover.jpg", "A/cover.jpg"),
                                              Transfer("A/front.jpeg", "A/front.jpeg")}));
  EXPECT_EQ(tree_.Read("out/A/cover.jpg"), "new cover");
  EXPECT_EQ(tree_.Read("out/A/front.jpeg"), "new front");
  EXPECT_NE(tree_.Read("out/A/Folder.PNG"), "new folder");

  // Art gone from the input goes from the mirror.
  std::filesystem::remove(tree_.Path("in/A/Folder.PNG"));
  ASSERT_EQ(RunWith(art).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(Work(), std::vector<std::string>{"Deleting: " + Out("A/Folder.PNG")});
  EXPECT_FALSE(tree_.Exists("out/A/Folder.PNG"));

  // Without the option the mirror holds tracks only, as it always has.
  ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_EQ(tree_.List("out"), (std::vector<std::string>{"out/A/", "out/A/song.mp3", "out/B/",
                                                         "out/B/song.mp3", "out/C/"}));
}

TEST_F(DeviceRunTest, PlaylistsPointAtTheMirrorsTracksAndAreWrittenAgainWhenNewer) {
  using namespace std::chrono;
  const FileTime then = sys_days(2024y / May / 1) + 12h;
  tree_.File("in/A/song.flac");
  tree_.File("in/A/b.mp3");
  tree_.File("in/B/c.ogg");
  tree_.File("in/C/Ærø.flac");
  const std::string list = "#EXTM3U\r\n#EXTINF:1,Song\r\nsong.flac\r\n../B/c.ogg\r\n" +
                           In("A/b.mp3") + "\r\nmissing.flac\r\nhttp://radio.example/live\r\n";
  tree_.File("in/A/list.m3u8", list);
  // The system's code page: UTF-8 on Linux, 1252 where the Windows tests run.
  tree_.File("in/C/list.m3u", PerSystem<std::string>("Ærø.flac\n", "\xC6r\xF8.flac\n"));
  tree_.File("in/D/same.m3u8", "#EXTM3U\nnothing.flac\n");
  for (const char* rel : {"in/A/list.m3u8", "in/C/list.m3u", "in/D/same.m3u8"}) SetTime(rel, then);
  const RunOptions playlists{.playlists = true};

  ASSERT_EQ(RunWith(playlists).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(tree_.Read("out/A/list.m3u8"),
            "#EXTM3U\r\n#EXTINF:1,Song\r\nsong.mp3\r\n../B/c.mp3\r\n" + Out("A/b.mp3") +
                "\r\nmissing.flac\r\nhttp://radio.example/live\r\n");
  EXPECT_EQ(tree_.Read("out/C/list.m3u"), PerSystem<std::string>("Ærø.mp3\n", "\xC6r\xF8.mp3\n"));
  EXPECT_EQ(tree_.Read("out/D/same.m3u8"), "#EXTM3U\nnothing.flac\n");
  for (const char* rel : {"A/list.m3u8", "C/list.m3u", "D/same.m3u8"}) {
    EXPECT_EQ(StatOf(std::string("out/") + rel)->modified, then) << rel;
  }
  // The run log is in the system's code page.
  const std::string aero = "Ærø";  // the Windows log is UTF-8 too
  std::vector<std::string> work = Work();
  std::sort(work.begin(), work.end());
  EXPECT_EQ(work, (std::vector<std::string>{
                      "Creating: A", "Creating: B", "Creating: C", "Creating: D",
                      Transfer("A/b.mp3", "A/b.mp3"), Transfer("A/list.m3u8", "A/list.m3u8"),
                      Transfer("A/song.flac", "A/song.mp3"), Transfer("B/c.ogg", "B/c.mp3"),
                      Transfer("C/list.m3u", "C/list.m3u"),
                      "Transfering: " + In("C/") + aero + ".flac to " + Out("C/") + aero + ".mp3",
                      Transfer("D/same.m3u8", "D/same.m3u8")}));
  EXPECT_EQ(Sorted(display_.output_rows), OutputAsScanned());

  ASSERT_EQ(RunWith(playlists).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(Work(), std::vector<std::string>()) << "a second run does nothing";

  tree_.File("in/A/list.m3u8", list + "b.mp3\r\n");
  SetTime("in/A/list.m3u8", then + 10s);
  std::filesystem::remove(tree_.Path("in/C/list.m3u"));
  ASSERT_EQ(RunWith(playlists).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(Work(), (std::vector<std::string>{"Deleting: " + Out("C/list.m3u"),
                                              Transfer("A/list.m3u8", "A/list.m3u8")}));
  EXPECT_TRUE(tree_.Read("out/A/list.m3u8").ends_with("\r\nb.mp3\r\n"));
  EXPECT_FALSE(tree_.Exists("out/C/list.m3u"));
}

// A full output stops art and playlists as it stops tracks: the first that
// finds it full is told, then the full output, and nothing more is tried.
// A playlist's copy follows what the mirror holds, not only its own time: a
// track it names that appears later, or names mapped for FAT, give it new
// bytes on the next run, and a run that would write the same bytes leaves
// it alone and says nothing.
TEST_F(DeviceRunTest, PlaylistIsWrittenAgainWheneverItsBytesWouldDiffer) {
  using namespace std::chrono;
  const FileTime then = sys_days(2024y / May / 1) + 12h;
  tree_.File("in/A/one.flac");
  tree_.File("in/A/list.m3u8", "one.flac\ntwo.flac\nx: y.flac\n");
  SetTime("in/A/list.m3u8", then);
  const RunOptions playlists{.playlists = true};
  const auto shown = [&] {
    std::size_t n = 0;
    for (const std::string& line : display_.Lines("activity Transfering: ")) {
      n += line.find("list.m3u8") != std::string::npos ? 1 : 0;
    }
    return n;
  };
  ASSERT_EQ(RunWith(playlists).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(tree_.Read("out/A/list.m3u8"), "one.mp3\ntwo.flac\nx: y.flac\n");

  // The track it names turns up; the playlist itself is as it was.
  tree_.File("in/A/two.flac");
  ASSERT_EQ(RunWith(playlists).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(Work(), (std::vector<std::string>{Transfer("A/list.m3u8", "A/list.m3u8"),
                                              Transfer("A/two.flac", "A/two.mp3")}));
  EXPECT_EQ(tree_.Read("out/A/list.m3u8"), "one.mp3\ntwo.mp3\nx: y.flac\n");
  EXPECT_EQ(StatOf("out/A/list.m3u8")->modified, then);

  const std::size_t before = shown();
  ASSERT_EQ(RunWith(playlists).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(Work(), std::vector<std::string>()) << "the same bytes: nothing to do";
  EXPECT_EQ(shown(), before) << "an unchanged playlist is not shown as a transfer";

  // Windows holds no such name; elsewhere FAT names switched on give the
  // copy the mapped track's name.
  if (kWindows) return;
  tree_.File("in/A/x: y.flac");
  RunOptions fat = playlists;
  fat.fat_names = true;
  ASSERT_EQ(RunWith(fat).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(tree_.Read("out/A/list.m3u8"), "one.mp3\ntwo.mp3\nx_ y.mp3\n");
  ASSERT_EQ(RunWith(fat).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(Work(), std::vector<std::string>());
}

// What the scans learnt of the files below a renamed folder stays theirs:
// an update, the art and the playlists still compare by it in that run.
TEST_F(DeviceRunTest, RenamedFolderKeepsItsFilesTimesForAnUpdate) {
  if (!kWindows) GTEST_SKIP() << "Linux names compare exactly: no folder matches in other letters";
  using namespace std::chrono;
  const FileTime old = sys_days(2024y / May / 1) + 12h;
  tree_.File("in/Album/01.flac");
  tree_.File("in/Album/cover.jpg", "new art");
  tree_.File("out/ALBUM/01.mp3", "old mp3");
  tree_.File("out/ALBUM/cover.jpg", "old art");
  SetTime("out/ALBUM/01.mp3", old);
  SetTime("out/ALBUM/cover.jpg", old);
  ASSERT_EQ(RunWith(RunOptions{.update = true, .art = true}).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(converter_.calls, std::vector<std::string>{"0 Album/01.flac"});
  EXPECT_EQ(converter_.updates.count("Album/01.flac"), 1U) << "converted as an update";
  EXPECT_EQ(tree_.Read("out/Album/cover.jpg"), "new art");
  EXPECT_EQ(Work(), (std::vector<std::string>{"Renaming: ALBUM to Album",
                                              Transfer("Album/01.flac", "Album/01.mp3"),
                                              Transfer("Album/cover.jpg", "Album/cover.jpg")}));
}

TEST_F(DeviceRunTest, FullOutputStopsArtAndPlaylistsAsItStopsTracks) {
  tree_.File("in/A/cover.jpg");
  tree_.File("in/A/same.m3u8", "#EXTM3U\n");         // copied as it is
  tree_.File("in/A/list.m3u8", "#EXTM3U\nb.mp3\n");  // rewritten, then put in place
  fs_.Fail("CopyFile", "", 112);
  fs_.Fail("ReplaceFile", "", 112);
  ASSERT_EQ(RunWith(RunOptions{.art = true, .playlists = true}).outcome, RunOutcome::kCompleted);
  std::size_t attempts = 0;
  for (const std::string& call : fs_.calls) {
    attempts += call.starts_with("CopyFile ") || call.starts_with("ReplaceFile ") ? 1 : 0;
  }
  EXPECT_EQ(attempts, 1U);
  ASSERT_EQ(display_.messages.size(), 2U);
  EXPECT_TRUE(display_.messages[0].starts_with("Failed to copy: " + In("A/")))
      << display_.messages[0];
  EXPECT_EQ(display_.messages[1], "Output folder full: " + out_);
  EXPECT_EQ(tree_.List("out"), std::vector<std::string>{"out/A/"});
}

// Input names that FAT cannot hold, with their output names: on both
// systems what Windows programs cannot write as it stands, and on Linux
// also the characters that Windows refuses everywhere.
struct MappedName {
  std::string input;
  std::string output;
};
std::vector<MappedName> MappedNames() {
  std::vector<MappedName> names = {
      {"Trail./CD1/01.flac", "Trail/CD1/01.mp3"},
      {"Trail./a.mp3", "Trail/a.mp3"},
      {"Blank /CON.flac", "Blank/CON_.mp3"},
      {"Blank /aux.wma", "Blank/aux_.wma"},
      {"AUX/x.ogg", "AUX_/x.mp3"},
      {"Plain/Song.ape", "Plain/Song.mp3"},
  };
  if (!kWindows) {
    names.push_back({"Live: 1999/What?.flac", "Live_ 1999/What_.mp3"});
    names.push_back({"Live: 1999/a|b\"c*d<e>.mp3", "Live_ 1999/a_b_c_d_e_.mp3"});
  }
  return names;
}

TEST_F(DeviceRunTest, FatNamesMapEveryOutputNameInEveryStageAndASecondRunDoesNothing) {
  const std::vector<MappedName> names = MappedNames();
  for (const MappedName& n : names) OddFile("in/" + n.input, "track " + n.input);
  OddFile("in/Blank /keep.flac");
  // Kept by a mapped input folder and a mapped track; the rest goes.
  tree_.File("out/Blank/keep.mp3", "kept");
  tree_.File("out/Blank/stale.mp3");
  tree_.File("out/Blank/Old/x.mp3");
  std::vector<std::string> lines = {"Removing: " + Native("Blank/Old"),
                                    "Creating: Trail",
                                    "Creating: " + Native("Trail/CD1"),
                                    "Creating: AUX_",
                                    "Creating: Plain",
                                    "Deleting: " + Out("Blank/stale.mp3")};
  std::vector<std::string> outputs = {"out/AUX_/",  "out/Blank/", "out/Blank/keep.mp3",
                                      "out/Plain/", "out/Trail/", "out/Trail/CD1/"};
  if (!kWindows) lines.push_back("Creating: Live_ 1999");
  if (!kWindows) outputs.push_back("out/Live_ 1999/");
  for (const MappedName& n : names) {
    lines.push_back(Transfer(n.input, n.output));
    outputs.push_back("out/" + n.output);
  }
  std::sort(lines.begin(), lines.end());
  std::sort(outputs.begin(), outputs.end());
  const RunOptions fat{.fat_names = true};

  ASSERT_EQ(RunWith(fat).outcome, RunOutcome::kCompleted);
  std::vector<std::string> work = Work();
  std::sort(work.begin(), work.end());
  EXPECT_EQ(work, lines);
  EXPECT_EQ(tree_.List("out"), outputs);
  EXPECT_EQ(tree_.Read("out/Blank/keep.mp3"), "kept");
  for (const MappedName& n : names) {
    if (n.input.ends_with(".mp3") || n.input.ends_with(".wma")) {
      EXPECT_EQ(tree_.Read("out/" + n.output), "track " + n.input);
    }
  }
  EXPECT_TRUE(display_.messages.empty());
  EXPECT_EQ(Sorted(display_.output_rows), OutputAsScanned());

  converter_.calls.clear();
  ASSERT_EQ(RunWith(fat).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(Work(), std::vector<std::string>());
  EXPECT_TRUE(converter_.calls.empty());
  EXPECT_EQ(tree_.List("out"), outputs);
}

TEST_F(DeviceRunTest, InputsThatMeetAtOneFatNameLeaveItToTheFirstByBytesOnEveryRun) {
  OddFile("in/Disc/01.flac");
  OddFile("in/Disc./02.flac");  // "Disc" sorts first
  OddFile("in/Disc./Inner/03.flac");
  OddFile("in/Songs/CON.flac");
  OddFile("in/Songs/CON_.flac");  // "CON." sorts before "CON_"
  // One stem, one track: they share the MP3 as they do without the option.
  OddFile("in/Songs/Song.flac");
  OddFile("in/Songs/Song.ogg");
  std::vector<std::string> refused = {In("Disc."), In("Songs/CON_.flac")};
  std::vector<std::string> outputs = {"out/Disc/", "out/Disc/01.mp3", "out/Songs/",
                                      "out/Songs/CON_.mp3", "out/Songs/Song.mp3"};
  std::vector<std::string> calls = {"0 Disc/01.flac", "0 Songs/CON.flac", "0 Songs/Song.flac",
                                    "1 Songs/Song.ogg"};
  if (!kWindows) {
    OddFile("in/Songs/a:b.mp3", "a:b");
    OddFile("in/Songs/a_b.flac");
    OddFile("in/Songs/X.flac");
    OddFile("in/Songs/x.mp3");  // FAT's names ignore case; "X" sorts first
    refused.push_back(In("Songs/a_b.flac"));
    refused.push_back(In("Songs/x.mp3"));
    outputs.push_back("out/Songs/a_b.mp3");
    outputs.push_back("out/Songs/X.mp3");
    calls.push_back("0 Songs/X.flac");
  }
  std::sort(refused.begin(), refused.end());
  std::sort(outputs.begin(), outputs.end());
  std::sort(calls.begin(), calls.end());
  const RunOptions fat{.fat_names = true};

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    display_.messages.clear();
    converter_.calls.clear();
    ASSERT_EQ(RunWith(fat).outcome, RunOutcome::kCompleted);
    std::vector<std::string> messages = display_.messages;
    std::sort(messages.begin(), messages.end());
    std::vector<std::string> told;
    for (const std::string& path : refused) told.push_back("Failed to create: " + path);
    EXPECT_EQ(messages, told);
    const std::vector<std::string> log = Log();
    for (const std::string& line : told) {
      EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    }
    EXPECT_EQ(tree_.List("out"), outputs);
    std::vector<std::string> converted = converter_.calls;
    std::sort(converted.begin(), converted.end());
    EXPECT_EQ(converted, run == 1 ? calls : std::vector<std::string>()) << "nothing below Disc.";
  }
  if (!kWindows) {
    EXPECT_EQ(tree_.Read("out/Songs/a_b.mp3"), "a:b");
  }
}

// Everything at once, with an update: the extras under their mapped names,
// playlists naming the mapped tracks, an update writing the mapped MP3.
TEST_F(DeviceRunTest, ArtPlaylistsAndFatNamesCombineWithAnUpdate) {
  using namespace std::chrono;
  const FileTime then = sys_days(2024y / May / 1) + 12h;
  OddFile("in/Trail./CD1/01.flac");
  OddFile("in/Blank /CON.flac");
  OddFile("in/Trail./cover.jpg", "cover");
  OddFile("in/Trail./list.m3u8",
          "#EXTM3U\nCD1/01.flac\n../Blank /CON.flac\n" + In("Blank /CON.flac") + "\n");
  for (const char* rel : {"in/Trail./CD1/01.flac", "in/Blank /CON.flac", "in/Trail./cover.jpg",
                          "in/Trail./list.m3u8"}) {
    SetTime(rel, then);
  }
  const RunOptions all{.update = true, .art = true, .playlists = true, .fat_names = true};
  ASSERT_EQ(RunWith(all).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(tree_.List("out"),
            (std::vector<std::string>{"out/Blank/", "out/Blank/CON_.mp3", "out/Trail/",
                                      "out/Trail/CD1/", "out/Trail/CD1/01.mp3",
                                      "out/Trail/cover.jpg", "out/Trail/list.m3u8"}));
  EXPECT_EQ(tree_.Read("out/Trail/cover.jpg"), "cover");
  EXPECT_EQ(tree_.Read("out/Trail/list.m3u8"),
            "#EXTM3U\nCD1/01.mp3\n../Blank/CON_.mp3\n" + Out("Blank/CON_.mp3") + "\n");
  for (const char* rel : {"out/Blank/CON_.mp3", "out/Trail/CD1/01.mp3"}) SetTime(rel, then);

  ASSERT_EQ(RunWith(all).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(Work(), std::vector<std::string>()) << "a second run does nothing";

  SetTime("in/Blank /CON.flac", then + 10s);
  converter_.outputs.clear();
  ASSERT_EQ(RunWith(all).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(Work(), std::vector<std::string>{Transfer("Blank /CON.flac", "Blank/CON_.mp3")});
  EXPECT_EQ(converter_.outputs, std::vector<std::string>{Out("Blank/CON_.mp3")});
  EXPECT_EQ(converter_.updates.count("Blank /CON.flac"), 1U);
}

// An output that ignores case (as the test's file service says this one
// does): pairs that it finds one name are mirrored once, the first by bytes,
// and the other is refused on every run; pairs it keeps apart are both
// mirrored; an output folder in other letters is the input's. An output
// that compares exactly mirrors every name, as it always has.
TEST_F(DeviceRunTest, OnAnOutputThatIgnoresCaseNamesMeetAsItComparesThem) {
  if (kWindows) GTEST_SKIP() << "an input on Windows holds no names that differ in case alone";
  const std::string nfc = "\xC3\x84.mp3";   // Ä, one character
  const std::string nfd = "A\xCC\x88.mp3";  // A and a combining diaeresis
  const std::vector<std::string> input = {
      "Song.flac",
      "song.flac",  // the second is refused
      "\xC3\x84ther.flac",
      "\xC3\xA4ther.flac",  // Äther / äther
      "\xCF\x82/y.mp3",
      "\xCF\x83/x.mp3",  // ς / σ: ς sorts first
      "Stra\xC3\x9F"
      "e.mp3",
      "STRASSE.mp3",  // ß / SS: two names
      nfc,
      nfd,  // two names
      "Album/t.flac",
  };
  for (const std::string& rel : input) OddFile("in/" + rel, rel);
  struct Case {
    const char* what;
    NameRule rule;
    std::vector<std::string> refused;    // input paths
    std::vector<std::string> outputs;    // the output tree after each run
    std::vector<std::string> converted;  // by the first run
  };
  const std::string common[] = {"out/STRASSE.mp3",
                                "out/Stra\xC3\x9F"
                                "e.mp3",
                                "out/" + nfc,
                                "out/" + nfd,
                                "out/Song.mp3",
                                "out/\xC3\x84ther.mp3",
                                "out/\xCF\x82/",
                                "out/\xCF\x82/y.mp3"};
  const std::vector<Case> cases = {
      {"ignoring case",
       NameRule::FoldingCase(),
       {In("song.flac"), In("\xC3\xA4ther.flac"), In("\xCF\x83")},
       {"out/Album/", "out/Album/t.mp3"},
       {"0 Song.flac", "0 \xC3\x84ther.flac"}},
      {"exactly",
       NameRule(),
       {},
       {"out/Album/", "out/Album/t.mp3", "out/song.mp3", "out/\xC3\xA4ther.mp3", "out/\xCF\x83/",
        "out/\xCF\x83/x.mp3"},
       {"0 Album/t.flac", "0 Song.flac", "0 song.flac", "0 \xC3\x84ther.flac",
        "0 \xC3\xA4ther.flac"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tree_.Path("out"));
    OddFile("out/album/t.mp3", "kept");  // the mirror's folder in other letters
    fs_.name_rule = c.rule;
    std::vector<std::string> outputs = c.outputs;
    outputs.insert(outputs.end(), std::begin(common), std::end(common));
    std::sort(outputs.begin(), outputs.end());
    std::vector<std::string> told;
    for (const std::string& path : c.refused) told.push_back("Failed to create: " + path);
    std::sort(told.begin(), told.end());
    std::vector<std::string> converted = c.converted;
    std::sort(converted.begin(), converted.end());
    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE(run);
      display_.messages.clear();
      converter_.calls.clear();
      fs_.calls.clear();
      ASSERT_EQ(RunWith({}).outcome, RunOutcome::kCompleted);
      std::vector<std::string> messages = display_.messages;
      std::sort(messages.begin(), messages.end());
      EXPECT_EQ(messages, told) << "on every run";
      EXPECT_EQ(tree_.List("out"), outputs);
      std::vector<std::string> calls = converter_.calls;
      std::sort(calls.begin(), calls.end());
      EXPECT_EQ(calls, run == 1 ? converted : std::vector<std::string>());
      if (run > 1) {
        EXPECT_EQ(fs_.calls, std::vector<std::string>{"CreateTextFile " + P("prog/logfile.txt")})
            << "the mirror settled";
      }
    }
    EXPECT_EQ(tree_.Read("out/Song.mp3"), "mp3 of " + In("Song.flac"));
    EXPECT_EQ(tree_.Read("out/Album/t.mp3"),
              c.rule.IgnoresCase() ? "kept" : "mp3 of " + In("Album/t.flac"));
  }
}

// The folders that systems keep at a volume's root are no part of either
// tree: at the output's root they stay, unscanned, and at the input's root
// they are not mirrored, even unreadable; below the roots they are ordinary
// names. A phone's "Android" at the output's root stays too, unless the
// input has one.
TEST_F(DeviceRunTest, TheSystemsFoldersAtEitherRootAreNoPartOfTheTrees) {
  for (const char* rel : {"in/System Volume Information/tracking.log",
                          "in/$RECYCLE.BIN/S-1-5/$R1A2B3C.mp3", "in/.Trash-1000/files/old.mp3",
                          "in/Music/a.mp3", "in/Music/LOST.DIR/b.mp3", "in/Music/Android/c.mp3"}) {
    OddFile(rel);
  }
  fs_.Fail("ScanFolder", "in/System Volume Information");
  struct Case {
    const char* what;
    bool input_android;
    std::vector<std::string> kept;  // besides the mirror of Music
  };
  const std::vector<std::string> systems = {"out/.Trash-1000/",
                                            "out/.Trash-1000/files/",
                                            "out/.Trash-1000/files/thrown.mp3",
                                            "out/.fseventsd/",
                                            "out/LOST.DIR/",
                                            "out/System Volume Information/",
                                            "out/System Volume Information/IndexerVolumeGuid"};
  const std::vector<Case> cases = {
      {"a phone's card", false, {"out/Android/", "out/Android/data/", "out/Android/data/app.db"}},
      {"an input with Android", true, {"out/Android/", "out/Android/d.mp3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tree_.Path("out"));
    std::filesystem::remove_all(tree_.Path("in/Android"));
    for (const std::string& rel : systems) {
      if (rel.back() == '/') {
        tree_.Folder(rel.substr(0, rel.size() - 1));
      } else {
        OddFile(rel, "the system's");
      }
    }
    OddFile("out/Android/data/app.db", "the phone's");
    OddFile("out/Stale/old.mp3");
    if (c.input_android) OddFile("in/Android/d.mp3");
    std::vector<std::string> expected = Concat(systems, c.kept);
    expected =
        Concat(expected, {"out/Music/", "out/Music/Android/", "out/Music/Android/c.mp3",
                          "out/Music/LOST.DIR/", "out/Music/LOST.DIR/b.mp3", "out/Music/a.mp3"});
    std::sort(expected.begin(), expected.end());
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      display_.messages.clear();
      ASSERT_EQ(RunWith({}).outcome, RunOutcome::kCompleted);
      EXPECT_EQ(display_.messages, std::vector<std::string>()) << "an unreadable one is no failure";
      EXPECT_EQ(tree_.List("out"), expected) << "the stale folder goes, the systems' stay";
      for (const std::string& rel : systems) {
        if (rel.back() != '/') {
          EXPECT_EQ(tree_.Read(rel), "the system's");
        }
      }
    }
    const std::vector<std::string> log = Log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) {
                              return line.find("Trash") != std::string::npos ||
                                     line.find("RECYCLE") != std::string::npos ||
                                     line.find("System Volume") != std::string::npos;
                            }),
              0)
        << "neither scanned nor shown";
  }
}

// An output that keeps no time given to it (it stamps its own) is told once
// per run, and an update then compares the converted tracks by content,
// whatever their times; an MP3 that did not take its source's time on an
// output that seemed to keep them is told of the same way, once.
TEST_F(DeviceRunTest, AnOutputThatKeepsNoTimesIsToldOnceAndUpdatesCompareByContent) {
  using namespace std::chrono;
  const FileTime then = sys_days(2024y / May / 1) + 12h;
  for (const char* rel : {"in/Old/a.flac", "in/Old/b.ogg", "in/New/c.flac", "in/New/d.flac"}) {
    OddFile(rel);
    SetTime(rel, then);
  }
  struct Case {
    const char* what;
    bool stamps;      // the file service keeps no time given
    bool by_content;  // the updates are planned by content
  };
  // Either way both are updates: an MP3's time that is not its source's
  // tells of a change, which its identity decides.
  const std::vector<Case> cases = {
      {"an output that stamps its own times", true, true},
      {"an MP3 that lost its time", false, false},
  };
  const std::string told = "Times cannot be kept on this output: --update compares by content";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tree_.Path("out"));
    // Made earlier, and stamped then, later than their sources.
    OddFile("out/Old/a.mp3");
    OddFile("out/Old/b.mp3");
    fs_.stamps_own_times = c.stamps;
    converter_.keeps_time = false;
    converter_.plans.clear();
    converter_.updates.clear();
    display_.messages.clear();
    ASSERT_EQ(RunWith({.update = true}).outcome, RunOutcome::kCompleted);
    EXPECT_EQ(display_.messages, std::vector<std::string>{told}) << "once";
    const std::vector<std::string> log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), told), 1);
    ASSERT_EQ(converter_.plans.size(), 1U);
    std::vector<std::string> updates;
    for (const PlannedConversion& p : converter_.plans[0]) {
      EXPECT_EQ(p.by_content, c.by_content && p.update.has_value()) << p.input_file;
      if (p.update) updates.push_back(p.input_file.substr(in_.size()));
    }
    std::sort(updates.begin(), updates.end());
    EXPECT_EQ(updates, (std::vector<std::string>{Native("Old/a.flac"), Native("Old/b.ogg")}));
    EXPECT_EQ(converter_.updates.size(), 2U);
    EXPECT_TRUE(tree_.Exists("out/New/c.mp3") && tree_.Exists("out/New/d.mp3"));
  }
  // An output that keeps its times is told nothing.
  fs_.stamps_own_times = false;
  converter_.keeps_time = true;
  std::filesystem::remove_all(tree_.Path("out/New"));
  display_.messages.clear();
  ASSERT_EQ(RunWith({.update = true}).outcome, RunOutcome::kCompleted);
  EXPECT_EQ(display_.messages, std::vector<std::string>());
}

// Folder art on an output that ignores case: the mirror's "cover.jpg" is
// the copy of the input's "Cover.jpg", kept and not copied again; on an
// output that compares exactly it is a file without a source.
TEST_F(DeviceRunTest, ArtOnAnOutputThatIgnoresCaseIsTheCopyOfItsSourceInOtherLetters) {
  using namespace std::chrono;
  const FileTime then = sys_days(2024y / May / 1) + 12h;
  OddFile("in/Album/Cover.jpg", "art");
  SetTime("in/Album/Cover.jpg", then);
  struct Case {
    const char* what;
    NameRule rule;
    std::vector<std::string> outputs;
  };
  std::vector<Case> cases = {
      {"ignoring case", NameRule::FoldingCase(), {"out/Album/", "out/Album/cover.jpg"}}};
  // Windows' own rule ignores case.
  if (!kWindows) cases.push_back({"exactly", NameRule(), {"out/Album/", "out/Album/Cover.jpg"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tree_.Path("out"));
    OddFile("out/Album/cover.jpg", "art");
    SetTime("out/Album/cover.jpg", then);
    fs_.name_rule = c.rule;
    fs_.calls.clear();
    ASSERT_EQ(RunWith({.art = true}).outcome, RunOutcome::kCompleted);
    EXPECT_EQ(display_.messages, std::vector<std::string>());
    EXPECT_EQ(tree_.List("out"), c.outputs);
    const bool copied =
        std::any_of(fs_.calls.begin(), fs_.calls.end(), [](const std::string& call) {
          return call.starts_with("CopyFile ") || call.starts_with("DeleteFile ");
        });
    EXPECT_EQ(copied, !c.rule.IgnoresCase()) << ::testing::PrintToString(fs_.calls);
  }
}

}  // namespace
}  // namespace korvane
