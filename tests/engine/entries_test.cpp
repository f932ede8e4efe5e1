// The folder scan, the counts of a list and the text helpers of entries.
#include "engine/entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "engine/roots.h"

#include "tests/support/recording_display.h"
#include "tests/support/scripted_file_system.h"
#include "tests/support/system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::kWindows;
using testing::Native;
using testing::PerSystem;
using testing::RecordingDisplay;
using testing::ScriptedFileSystem;
using testing::TempTree;

TEST(ReplaceTest, Cases) {
  struct Case {
    const char* str;
    const char* x;
    const char* y;
    const char* want;
  };
  const Case cases[] = {
      {"aaa", "aa", "b", "ba"},                 // left to right, no overlap
      {"abcabc", "b", "bb", "abbcabbc"},        // inserted text is not searched again
      {"abc", "", "z", "abc"},                  // empty pattern
      {"", "a", "b", ""},                       // empty text
      {"Rock<DIR>", "<dir>", "", "Rock<DIR>"},  // case-sensitive
      {"/m/Rock<DIR>", "<DIR>", "", "/m/Rock"},
      {"xyz", "xyz", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.str) + " / " + c.x + " -> " + c.y);
    EXPECT_EQ(Replace(c.str, c.x, c.y), c.want);
  }
}

TEST(GetFileNameTest, Cases) {
  // Written with "/" for the system's separator.
  struct Case {
    std::string fname;
    bool leavepath;
    std::string want;
  };
  const Case cases[] = {
      {"Artist/Album/01 Song.flac", true, "Artist/Album/01 Song"},
      {"a.b.c", true, "a.b"},
      {"Artist/Vol.2/Track", true, "Artist/Vol"},  // a dot in a folder counts
      {"noext", true, "noext"},
      {".flac", true, ""},
      {Native("/A/b.c.d"), false, "b.c"},
      {Native("/A/noext"), false, "noext"},
      // ":" separates nothing on Linux; on Windows it ends a drive letter.
      {"C:x.y", false, PerSystem<std::string>("C:x", "x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fname);
    EXPECT_EQ(GetFileName(Native(c.fname), c.leavepath), Native(c.want));
  }
}

TEST(ExtensionOfTest, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"Artist/01 Song.flac", ".flac"}, {"Song.MP3", ".MP3"}, {"Vol.2/Track", ""}, {"noext", ""},
      {"a/.hidden", ".hidden"},         {"a.b.c", ".c"},      {"trailing.", "."},
  };
  for (const auto& [entry, want] : cases) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(ExtensionOf(Native(entry)), want);
  }
}

// The entries of a list written back with "/" and " F" after a folder
// entry's text (with its marker), so that one table serves both systems.
std::vector<std::string> Written(const EntryList& list) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    std::string entry(list[i]);
    std::replace(entry.begin(), entry.end(), Native("/")[0], '/');
    out.push_back(entry + (list.IsFolder(i) ? " F" : ""));
  }
  return out;
}

// The example of a tree holding folder A with x.mp3 and a file B.flac.
class ScanOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_.Script(Native("/d/Music"), {"A/", "B.flac"});
    fs_.Script(Native("/d/Music/A"), {"x.mp3"});
  }
  ScriptedFileSystem fs_;
  RecordingDisplay display_;
};

TEST_F(ScanOrderTest, PreOrderRelativeEntriesCountsAndRows) {
  auto list = std::make_shared<EntryList>();
  GetAllFiles(fs_, display_, Native("/d/Music"), *list);
  EXPECT_EQ(Written(*list), (std::vector<std::string>{"A<DIR> F", "A/x.mp3", "B.flac"}));
  EXPECT_EQ(list->Kind(0), EntryKind::kFolder);
  EXPECT_EQ(list->Path(0), "A");
  // One pump per name, and one after each folder: 2 names at the top, 1 in A.
  EXPECT_EQ(display_.pumps, 5);

  const FolderCounts counts = CountFolders(*list);
  EXPECT_EQ(counts.files, 2U);
  EXPECT_EQ(counts.folders, 1U);

  display_.ReplaceRows(Side::kInput, DisplayRows(list));
  ShowCounts(display_, Side::kInput, list->Count(), counts);
  using testing::ViewRow;
  EXPECT_EQ(
      display_.input_rows,
      (std::vector<ViewRow>{{"A<DIR>", true}, {Native("A/x.mp3"), false}, {"B.flac", false}}));
  EXPECT_EQ(display_.input_counts,
            (std::vector<std::string>{"Total: 3", "Files: 2", "Folders: 1"}));
}

TEST_F(ScanOrderTest, NeverClearsTheListAndMissingRootGivesNothing) {
  EntryList list;
  list.Add("kept", EntryKind::kFile, false);
  GetAllFiles(fs_, display_, Native("/d/Missing"), list);
  EXPECT_EQ(Written(list), std::vector<std::string>{"kept"});
  EXPECT_EQ(CountFolders(EntryList()).files, 0U);
  ShowCounts(display_, Side::kOutput, 0, FolderCounts{});
  EXPECT_EQ(display_.output_counts,
            (std::vector<std::string>{"Total: 0", "Files: 0", "Folders: 0"}));
}

TEST_F(ScanOrderTest, RootMissingItsSeparatorLosesItsLastCharacter) {
  // The run forms the scan root by dropping the root's last character.
  fs_.Script(Native("/d/Musi"), {"z.mp3"});
  const std::string root = Native("/d/Music");
  EntryList list;
  GetAllFiles(fs_, display_, root.substr(0, root.size() - 1), list);
  EXPECT_EQ(Written(list), std::vector<std::string>{"z.mp3"});
}

// A folder that cannot be listed is told apart from one that is not there:
// the run must never take the first for an empty folder. So is a folder
// holding an entry whose kind could not be learnt.
TEST(ScanReportTest, NamesEveryFolderThatCouldNotBeReadOnceAndInOrder) {
  ScriptedFileSystem fs;
  RecordingDisplay display;
  fs.Script(Native("/d/Music"), {"A/", "Locked/", "Gone/", "Odd/", "z.mp3"});
  fs.Script(Native("/d/Music/A"), {"Inner/", "x.mp3"});
  fs.Script(Native("/d/Music/Odd"), {"Song.flac?", "cover.jpg", "Sub?"});
  fs.Unreadable(Native("/d/Music/A/Inner"));
  fs.Unreadable(Native("/d/Music/Locked"));
  // "Gone" is listed by its parent but not there any more: no error.
  EntryList list;
  ScanReport report = GetAllFiles(fs, display, Native("/d/Music"), list);
  EXPECT_EQ(Written(list),
            (std::vector<std::string>{"A<DIR> F", "A/Inner<DIR> F", "A/x.mp3", "Locked<DIR> F",
                                      "Gone<DIR> F", "Odd<DIR> F", "Odd/Song.flac", "Odd/cover.jpg",
                                      "Odd/Sub", "z.mp3"}));
  // An entry of unknown kind is no folder, whatever its name.
  EXPECT_EQ(list.Kind(6), EntryKind::kUnknown);
  EXPECT_EQ(list.Kind(8), EntryKind::kUnknown);
  EXPECT_EQ(report.unreadable,
            (std::vector<std::string>{Native("/d/Music/A/Inner"), Native("/d/Music/Locked"),
                                      Native("/d/Music/Odd")}));
  using Told = std::pair<Notice, std::string>;
  EXPECT_EQ(report.notices, (std::vector<Told>{{Notice::kFailedToRead, Native("/d/Music/A/Inner")},
                                               {Notice::kFailedToRead, Native("/d/Music/Locked")},
                                               {Notice::kFailedToRead, Native("/d/Music/Odd")}}));
  EXPECT_FALSE(report.met_other_root);

  fs.Unreadable(Native("/d/Music"));
  list.Clear();
  report = GetAllFiles(fs, display, Native("/d/Music"), list);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(report.unreadable, std::vector<std::string>{Native("/d/Music")});

  report = GetAllFiles(fs, display, Native("/d/Missing"), list);
  EXPECT_TRUE(report.unreadable.empty()) << "a missing root is no read failure";
}

TEST(ScanReportTest, KeptLinksAreFolderEntriesButNeverEntered) {
  ScriptedFileSystem fs;
  RecordingDisplay display;
  fs.Script(Native("/o"), {"Album@/", "Real/", "f.mp3"});
  fs.Script(Native("/o/Album"), {"t.flac"});  // what the link leads to
  fs.Script(Native("/o/Real"), {"u.mp3"});
  struct Case {
    FolderLinks mode;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {FolderLinks::kEnter, {"Album<DIR> F", "Album/t.flac", "Real<DIR> F", "Real/u.mp3", "f.mp3"}},
      {FolderLinks::kKeep, {"Album<DIR> F", "Real<DIR> F", "Real/u.mp3", "f.mp3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode == FolderLinks::kEnter ? "enter" : "keep");
    EntryList list;
    GetAllFiles(fs, display, Native("/o"), list, ScanOptions{c.mode, nullptr});
    EXPECT_EQ(Written(list), c.entries);
    EXPECT_EQ(list.Kind(0), EntryKind::kFolderLink);
  }
}

// The same folder reached twice, as a bind mount does it: a folder of one
// tree that is the other root stops the scan there.
TEST(ScanReportTest, AFolderThatIsTheOtherRootStopsTheScan) {
  ScriptedFileSystem fs;
  RecordingDisplay display;
  fs.Script(Native("/in"), {"A/", "Mirror/", "z.mp3"});
  fs.Script(Native("/in/A"), {"x.mp3"});
  fs.Script(Native("/in/Mirror"), {"x.mp3"});
  FolderScan mirror;
  fs.ScanFolder(Native("/in/Mirror"), mirror, nullptr, {});
  const std::vector<FileIdentity> other{mirror.identity, FileIdentity{9, 9}};
  EntryList list;
  const ScanReport report =
      GetAllFiles(fs, display, Native("/in"), list, ScanOptions{FolderLinks::kEnter, &other});
  EXPECT_TRUE(report.met_other_root);
  EXPECT_EQ(Written(list), (std::vector<std::string>{"A<DIR> F", "A/x.mp3", "Mirror<DIR> F"}));
}

class RealScanTest : public ::testing::Test {
 protected:
  std::vector<std::string> Scan(const ScanOptions& options = {}) {
    EntryList list;
    GetAllFiles(*fs_, display_, tree_.root().substr(0, tree_.root().size() - 1), list, options);
    return Written(list);
  }
  TempTree tree_;
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
  RecordingDisplay display_;
};

TEST_F(RealScanTest, FolderComesBeforeItsContentsAndHiddenItemsAreListed) {
  tree_.File("a/b/c.mp3");
  tree_.File("a/.hidden.flac");
  tree_.File(".cover.jpg");
  tree_.Folder(".git");
  std::vector<std::string> got = Scan();
  auto pos = [&](const std::string& s) {
    return std::find(got.begin(), got.end(), s) - got.begin();
  };
  ASSERT_EQ(got.size(), 6U) << ::testing::PrintToString(got);
  EXPECT_LT(pos("a<DIR> F"), pos("a/b<DIR> F"));
  EXPECT_LT(pos("a/b<DIR> F"), pos("a/b/c.mp3"));
  EXPECT_LT(pos("a/.hidden.flac"), static_cast<long>(got.size()));
  EXPECT_LT(pos(".cover.jpg"), static_cast<long>(got.size()));
  EXPECT_LT(pos(".git<DIR> F"), static_cast<long>(got.size()));
  // All of a's contents come before a's next sibling at the top.
  const long a = pos("a<DIR> F");
  for (const char* inside : {"a/b<DIR> F", "a/b/c.mp3", "a/.hidden.flac"}) {
    EXPECT_GT(pos(inside), a);
    EXPECT_LE(pos(inside), a + 3) << inside;
  }
}

TEST_F(RealScanTest, LinksToFoldersAreEnteredButNeverAroundACycle) {
  if (kWindows) GTEST_SKIP() << "the tests cannot make symbolic links under Wine";
  tree_.File("real/t.mp3");
  tree_.Link("to_real", tree_.Path("real"));
  tree_.Link("real/back_up", tree_.root());  // leads back to the scan root
  tree_.Link("real/self", tree_.Path("real"));
  tree_.Link("dangling.mp3", tree_.Path("nowhere"));
  std::vector<std::string> got = Scan();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(
      got, (std::vector<std::string>{"dangling.mp3",  // leads nowhere: no folder to make of it
                                     "real/back_up<DIR> F", "real/self<DIR> F", "real/t.mp3",
                                     "real<DIR> F", "to_real/back_up<DIR> F", "to_real/self<DIR> F",
                                     "to_real/t.mp3", "to_real<DIR> F"}));
}

// A link in the input that leads into the output, to the output root, or to
// a folder that holds it would copy the mirror into itself on every run.
TEST_F(RealScanTest, LinksIntoTheOtherTreeAreListedButNotFollowed) {
  if (kWindows) GTEST_SKIP() << "the tests cannot make symbolic links under Wine";
  tree_.File("out/Album/old.mp3");
  tree_.File("in/real/t.mp3");
  tree_.Link("in/to_out", tree_.Path("out"));
  tree_.Link("in/into_out", tree_.Path("out/Album"));
  tree_.Link("in/above_out", tree_.root());
  tree_.Link("in/fine", tree_.Path("in/real"));
  const auto out = FolderLineage(*fs_, tree_.Path("out/"));
  ASSERT_TRUE(out.has_value());
  EntryList list;
  const ScanReport report =
      GetAllFiles(*fs_, display_, tree_.Path("in"), list, ScanOptions{FolderLinks::kEnter, &*out});
  std::vector<std::string> got = Written(list);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"above_out<DIR> F", "fine/t.mp3", "fine<DIR> F",
                                           "into_out<DIR> F", "real/t.mp3", "real<DIR> F",
                                           "to_out<DIR> F"}));
  std::vector<std::string> skipped;
  for (const auto& [notice, path] : report.notices) {
    EXPECT_EQ(notice, Notice::kSkippedLink);
    skipped.push_back(path);
  }
  std::sort(skipped.begin(), skipped.end());
  EXPECT_EQ(skipped,
            (std::vector<std::string>{tree_.Path("in/above_out"), tree_.Path("in/into_out"),
                                      tree_.Path("in/to_out")}));
  EXPECT_FALSE(report.met_other_root);
}

TEST_F(RealScanTest, KeptLinksOfEveryKindAreListedAndNothingBehindThemIsRead) {
  if (kWindows) GTEST_SKIP() << "the tests cannot make symbolic links under Wine";
  tree_.File("target/inside.mp3");
  tree_.File("out/real/t.mp3");
  tree_.Link("out/to_folder", tree_.Path("target"));
  tree_.Link("out/to_file.mp3", tree_.Path("target/inside.mp3"));
  tree_.Link("out/dangling", tree_.Path("nowhere"));
  EntryList list;
  const ScanReport report = GetAllFiles(*fs_, display_, tree_.Path("out"), list,
                                        ScanOptions{FolderLinks::kKeep, nullptr});
  std::vector<std::string> all;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    all.push_back(std::string(list[i]) + " " + std::to_string(static_cast<int>(list.Kind(i))));
  }
  std::sort(all.begin(), all.end());
  // Appended, not prefixed: GCC 12 warns of a bogus overlap in " " + a
  // temporary string in an optimised build.
  const auto kind = [](EntryKind k) {
    std::string text = " ";
    text += std::to_string(static_cast<int>(k));
    return text;
  };
  EXPECT_EQ(all, (std::vector<std::string>{"dangling<DIR>" + kind(EntryKind::kDanglingLink),
                                           "real/t.mp3" + kind(EntryKind::kFile),
                                           "real<DIR>" + kind(EntryKind::kFolder),
                                           "to_file.mp3" + kind(EntryKind::kFileLink),
                                           "to_folder<DIR>" + kind(EntryKind::kFolderLink)}));
  EXPECT_TRUE(report.unreadable.empty());
}

TEST_F(RealScanTest, FolderMarkerInALinuxNameDoesNotMakeAFolder) {
  if (kWindows) GTEST_SKIP() << "\"<\" and \">\" cannot stand in a Windows name";
  tree_.File("odd<DIR>.mp3");
  tree_.File("odd<DIR>");
  std::vector<std::string> got = Scan();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"odd<DIR>", "odd<DIR>.mp3"}));
}

}  // namespace
}  // namespace korvane
