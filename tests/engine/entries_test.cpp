// The folder scan, the folder marking and the text helpers of entries.
#include "engine/entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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

TEST(EntryFormsTest, RelativeFormsDropOnlyTheLeadingRoot) {
  EXPECT_EQ(RelativeEntry(Native("/m/Artist/01 Song.flac"), Native("/m/")),
            Native("Artist/01 Song.flac"));
  EXPECT_EQ(RelativeFolderPath(Native("/m/Artist<DIR>"), Native("/m/")), "Artist");
  // On Linux the root's text can occur again deeper in a path; that copy
  // belongs to the entry and must stay.
  EXPECT_EQ(RelativeEntry(Native("/m/x/m/y.mp3"), Native("/m/")), Native("x/m/y.mp3"));
  EXPECT_EQ(RelativeFolderPath(Native("/m/x/m/<DIR>"), Native("/m/")), Native("x/m/"));
}

// The example of a tree holding folder A with x.mp3 and a file B.flac.
class ScanOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_.Script(Native("/d/Music"), {"A/", "B.flac"});
    fs_.Script(Native("/d/Music/A"), {"x.mp3"});
    fs_.files = {Native("/d/Music/A/x.mp3"), Native("/d/Music/B.flac")};
  }
  ScriptedFileSystem fs_;
  RecordingDisplay display_;
};

TEST_F(ScanOrderTest, PreOrderMarkingCountsAndRows) {
  EntryList list;
  GetAllFiles(fs_, display_, Native("/d/Music"), list);
  EXPECT_EQ(list.texts(),
            (std::vector<std::string>{Native("/d/Music/A"), Native("/d/Music/A/x.mp3"),
                                      Native("/d/Music/B.flac")}));
  // One pump per name, "." and ".." included: 4 names at the top, 3 in A.
  EXPECT_EQ(display_.pumps, 7);

  const FolderCounts counts = MarkFolders(fs_, list);
  EXPECT_EQ(list[0], Native("/d/Music/A<DIR>"));
  EXPECT_EQ(counts.files, 2U);
  EXPECT_EQ(counts.folders, 1U);

  ShowRows(display_, Side::kInput, list, Native("/d/Music/"));
  ShowCounts(display_, Side::kInput, list.Count(), counts);
  using testing::ViewRow;
  EXPECT_EQ(
      display_.input_rows,
      (std::vector<ViewRow>{{"A<DIR>", true}, {Native("A/x.mp3"), false}, {"B.flac", false}}));
  EXPECT_EQ(display_.input_counts,
            (std::vector<std::string>{"Total: 3", "Files: 2", "Folders: 1"}));
}

TEST_F(ScanOrderTest, NeverClearsTheListAndMissingRootGivesNothing) {
  EntryList list;
  list.Add("kept");
  GetAllFiles(fs_, display_, Native("/d/Missing"), list);
  EXPECT_EQ(list.texts(), std::vector<std::string>{"kept"});
  EntryList empty;
  EXPECT_EQ(MarkFolders(fs_, empty).files, 0U);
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
  EXPECT_EQ(list.texts(), std::vector<std::string>{Native("/d/Musi/z.mp3")});
}

// A folder that cannot be listed is told apart from one that is not there:
// the run must never take the first for an empty folder.
TEST(ScanReportTest, NamesEveryFolderThatCouldNotBeListed) {
  ScriptedFileSystem fs;
  RecordingDisplay display;
  fs.Script(Native("/d/Music"), {"A/", "Locked/", "Gone/", "z.mp3"});
  fs.Script(Native("/d/Music/A"), {"Inner/", "x.mp3"});
  fs.Unreadable(Native("/d/Music/A/Inner"));
  fs.Unreadable(Native("/d/Music/Locked"));
  // "Gone" is listed by its parent but not there any more: no error.
  EntryList list;
  ScanReport report = GetAllFiles(fs, display, Native("/d/Music"), list);
  EXPECT_EQ(list.texts(),
            (std::vector<std::string>{Native("/d/Music/A"), Native("/d/Music/A/Inner"),
                                      Native("/d/Music/A/x.mp3"), Native("/d/Music/Locked"),
                                      Native("/d/Music/Gone"), Native("/d/Music/z.mp3")}));
  EXPECT_EQ(report.unreadable,
            (std::vector<std::string>{Native("/d/Music/A/Inner"), Native("/d/Music/Locked")}));

  fs.Unreadable(Native("/d/Music"));
  list.Clear();
  report = GetAllFiles(fs, display, Native("/d/Music"), list);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(report.unreadable, std::vector<std::string>{Native("/d/Music")});

  report = GetAllFiles(fs, display, Native("/d/Missing"), list);
  EXPECT_TRUE(report.unreadable.empty()) << "a missing root is no read failure";
}

TEST(ScanReportTest, KeptLinksAreListedButNeverEntered) {
  ScriptedFileSystem fs;
  RecordingDisplay display;
  fs.Script(Native("/o"), {"Album@/", "Real/", "f.mp3"});
  fs.Script(Native("/o/Album"), {"t.flac"});  // what the link leads to
  fs.Script(Native("/o/Real"), {"u.mp3"});
  struct Case {
    FolderLinks mode;
    std::vector<std::string> entries;
    std::vector<std::size_t> links;
  };
  const Case cases[] = {
      {FolderLinks::kEnter,
       {Native("/o/Album"), Native("/o/Album/t.flac"), Native("/o/Real"), Native("/o/Real/u.mp3"),
        Native("/o/f.mp3")},
       {}},
      {FolderLinks::kKeep,
       {Native("/o/Album"), Native("/o/Real"), Native("/o/Real/u.mp3"), Native("/o/f.mp3")},
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode == FolderLinks::kEnter ? "enter" : "keep");
    EntryList list;
    list.Add("before");  // indexes count from the start of the list
    const ScanReport report = GetAllFiles(fs, display, Native("/o"), list, c.mode);
    std::vector<std::string> want = c.entries;
    want.insert(want.begin(), "before");
    EXPECT_EQ(list.texts(), want);
    std::vector<std::size_t> links = c.links;
    for (std::size_t& i : links) ++i;
    EXPECT_EQ(report.links, links);
  }
}

class RealScanTest : public ::testing::Test {
 protected:
  std::vector<std::string> Scan() {
    EntryList list;
    GetAllFiles(*fs_, display_, tree_.root().substr(0, tree_.root().size() - 1), list);
    MarkFolders(*fs_, list);
    std::vector<std::string> rel;
    for (std::size_t i = 0; i < list.Count(); ++i) {
      // Written back with "/" so that one table serves both systems.
      std::string entry = RelativeEntry(list[i], tree_.root());
      std::replace(entry.begin(), entry.end(), testing::Native("/")[0], '/');
      rel.push_back(entry + (list.IsFolder(i) ? " F" : ""));
    }
    return rel;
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
  EXPECT_EQ(got, (std::vector<std::string>{
                     "dangling.mp3<DIR> F",  // a dangling link is not an existing file
                     "real/back_up<DIR> F", "real/self<DIR> F", "real/t.mp3", "real<DIR> F",
                     "to_real/back_up<DIR> F", "to_real/self<DIR> F", "to_real/t.mp3",
                     "to_real<DIR> F"}));
}

TEST_F(RealScanTest, KeptLinksOfEveryKindAreReportedAndNothingBehindThemIsRead) {
  if (kWindows) GTEST_SKIP() << "the tests cannot make symbolic links under Wine";
  tree_.File("target/inside.mp3");
  tree_.File("out/real/t.mp3");
  tree_.Link("out/to_folder", tree_.Path("target"));
  tree_.Link("out/to_file.mp3", tree_.Path("target/inside.mp3"));
  tree_.Link("out/dangling", tree_.Path("nowhere"));
  const std::string root = tree_.Path("out/");
  EntryList list;
  const ScanReport report =
      GetAllFiles(*fs_, display_, tree_.Path("out"), list, FolderLinks::kKeep);
  MarkFolders(*fs_, list);
  std::vector<std::string> all;
  for (std::size_t i = 0; i < list.Count(); ++i) all.push_back(RelativeEntry(list[i], root));
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"dangling<DIR>", "real/t.mp3", "real<DIR>",
                                           "to_file.mp3", "to_folder<DIR>"}));
  std::vector<std::string> links;
  for (const std::size_t i : report.links) links.push_back(RelativeEntry(list[i], root));
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (std::vector<std::string>{"dangling<DIR>", "to_file.mp3", "to_folder<DIR>"}));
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

TEST_F(RealScanTest, AnEntryThatVanishedAfterTheScanIsMarkedAsFolder) {
  tree_.File("gone.mp3");
  tree_.File("stays.mp3");
  EntryList list;
  GetAllFiles(*fs_, display_, tree_.root().substr(0, tree_.root().size() - 1), list);
  ASSERT_TRUE(std::filesystem::remove(tree_.Path("gone.mp3")));
  const FolderCounts counts = MarkFolders(*fs_, list);
  EXPECT_EQ(counts.files, 1U);
  EXPECT_EQ(counts.folders, 1U);
  const long gone = list.IndexOf(Native(tree_.Path("gone.mp3")) + "<DIR>");
  ASSERT_GE(gone, 0);
  EXPECT_TRUE(list.IsFolder(static_cast<std::size_t>(gone)));
}

}  // namespace
}  // namespace korvane
