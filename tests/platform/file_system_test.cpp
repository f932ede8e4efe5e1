// The file services of this system against a real temporary tree: the
// attribute words of listed items, existence, creating, deleting, copying and
// putting a finished file in place, and the read-only rule. One suite for
// both systems; where they differ, the expectation has a column for each
// (BySystem). Links, FIFOs and permission bits are in
// file_system_posix_test.cpp: Wine makes no links (CreateSymbolicLinkW
// succeeds and leaves nothing).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/path.h"
#include "tests/platform/by_system.h"
#include "tests/support/temp_tree.h"
#include "tests/support/unix_link.h"

namespace korvane {
namespace {

using testing::BySystem;
using testing::FileTime;
using testing::kWindows;
using testing::MakeReadOnly;
using testing::ModificationTime;
using testing::ReadFile;
using testing::SetModificationTime;
using testing::TempTree;

const std::string kSep(1, PathSeparator());

// The tree that the listing tests look at: every kind of item inside "t".
class ListingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.File("t/plain.txt");
    tree_.File("t/readonly.txt");
    MakeReadOnly(T("readonly.txt"));
    tree_.File("t/Ærø ♪ Привет.mp3");
    tree_.File("t/sub/inner.txt");
    // Attribute words that Windows keeps and POSIX cannot hold (or holds
    // only the read-only bit of).
    tree_.File("t/hidden.txt");
    ASSERT_TRUE(fs_->SetAttributes(T("hidden.txt"), attr::kHidden | attr::kArchive));
    tree_.File("t/system.txt");
    ASSERT_TRUE(fs_->SetAttributes(T("system.txt"), attr::kSystem | attr::kArchive));
    tree_.File("t/hidden_readonly.txt");
    ASSERT_TRUE(fs_->SetAttributes(T("hidden_readonly.txt"), 35));
    tree_.Folder("t/hiddendir");
    ASSERT_TRUE(fs_->SetAttributes(T("hiddendir"), attr::kHidden | attr::kFolder));
    if (kWindows) return;
    // POSIX: what a name or a mode says, and links.
    tree_.File("t/.hidden");
    tree_.File("t/no_owner_write", "x");
    std::filesystem::permissions(T("no_owner_write"), std::filesystem::perms(0066));
    tree_.Folder("t/.hiddendir");
    tree_.Folder("t/rofolder");
    MakeReadOnly(T("rofolder"));
    tree_.Link("t/link_file", "plain.txt");
    tree_.Link("t/link_readonly", "readonly.txt");
    tree_.Link("t/link_dir", "sub");
    tree_.Link("t/.link_dir_hidden", "sub");
    tree_.Link("t/dangling", "missing");
    tree_.Link("t/loop", "loop");
  }

  std::string T(const std::string& rel) const { return tree_.Path("t/" + rel); }

  TempTree tree_;
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
};

struct ExpectedItem {
  const char* name;
  BySystem<std::uint32_t> attributes;
  // What a scan makes of it; "." and ".." are not scanned.
  EntryKind kind;
  bool posix_only = false;
};

// Every name of the fixture folder with its whole attribute word.
const ExpectedItem kExpectedListing[] = {
    {".", {16, 16}, EntryKind::kFolder},
    {"..", {16, 16}, EntryKind::kFolder},
    {"plain.txt", {32, 32}, EntryKind::kFile},
    {"readonly.txt", {33, 33}, EntryKind::kFile},
    {"Ærø ♪ Привет.mp3", {32, 32}, EntryKind::kFile},
    {"sub", {16, 16}, EntryKind::kFolder},
    {"hidden.txt", {32, 34}, EntryKind::kFile},
    {"system.txt", {32, 36}, EntryKind::kFile},
    {"hidden_readonly.txt", {33, 35}, EntryKind::kFile},
    {"hiddendir", {16, 18}, EntryKind::kFolder},
    {".hidden", {34, 0}, EntryKind::kFile, true},
    {"no_owner_write", {33, 0}, EntryKind::kFile, true},  // others may write: still read-only
    {".hiddendir", {18, 0}, EntryKind::kFolder, true},
    {"rofolder", {17, 0}, EntryKind::kFolder, true},
    {"link_file", {1056, 0}, EntryKind::kFileLink, true},
    {"link_readonly", {1056, 0}, EntryKind::kFileLink, true},  // a link is never read-only itself
    {"link_dir", {1040, 0}, EntryKind::kFolderLink, true},
    {".link_dir_hidden", {1042, 0}, EntryKind::kFolderLink, true},
    {"dangling", {1056, 0}, EntryKind::kDanglingLink, true},
    {"loop", {1056, 0}, EntryKind::kDanglingLink, true},
};

bool Applies(const ExpectedItem& item) { return !(item.posix_only && kWindows); }

std::map<std::string, FolderItem> ByName(const std::vector<FolderItem>& items) {
  std::map<std::string, FolderItem> out;
  for (const FolderItem& item : items) {
    EXPECT_TRUE(out.emplace(item.name, item).second) << "listed twice: " << item.name;
  }
  return out;
}

TEST_F(ListingFixture, ListFolderGivesTheWholeAttributeWordOfEveryItem) {
  std::vector<FolderItem> items{{"stale", 1}};
  ASSERT_EQ(fs_->ListFolder(tree_.Path("t"), items), ListResult::kListed);
  const auto listed = ByName(items);
  std::size_t expected = 0;
  for (const ExpectedItem& want : kExpectedListing) {
    if (!Applies(want)) continue;
    ++expected;
    SCOPED_TRACE(want.name);
    const auto it = listed.find(want.name);
    ASSERT_NE(it, listed.end()) << "not listed";
    EXPECT_EQ(it->second.attributes, want.attributes.Get());
  }
  EXPECT_EQ(listed.size(), expected);
}

TEST_F(ListingFixture, ScanFolderGivesEveryNameItsKindInTheListingsOrderAndTheFolderItsIdentity) {
  std::vector<FolderItem> all;
  ASSERT_EQ(fs_->ListFolder(tree_.Path("t"), all), ListResult::kListed);
  FolderScan scan;
  scan.items.push_back(ScanItem{"stale", EntryKind::kFile});
  fs_->ScanFolder(tree_.Path("t"), scan);
  ASSERT_EQ(scan.result, ListResult::kListed);
  EXPECT_EQ(std::optional(scan.identity), fs_->FolderIdentity(tree_.Path("t")));
  std::vector<std::string> listed_names;
  for (const FolderItem& item : all) {
    if (item.name != "." && item.name != "..") listed_names.push_back(item.name);
  }
  std::vector<std::string> scanned_names;
  for (const ScanItem item : scan.items) scanned_names.emplace_back(item.name);
  EXPECT_EQ(scanned_names, listed_names);  // the same enumeration order, no dots
  for (const ExpectedItem& want : kExpectedListing) {
    if (!Applies(want) || std::string(want.name) == "." || std::string(want.name) == "..") continue;
    SCOPED_TRACE(want.name);
    std::optional<EntryKind> kind;
    for (const ScanItem item : scan.items) {
      if (item.name == want.name) kind = item.kind;
    }
    ASSERT_TRUE(kind.has_value()) << "not scanned";
    EXPECT_EQ(*kind, want.kind);
  }
}

// Asked for them, a scan gives each file its size and time as Stat finds
// them by its path, a link to a file its target's; nothing else gets any,
// and a scan not asked for them gives none at all.
TEST_F(ListingFixture, ScanAskedForStatsGivesEachFileWhatStatFindsAndNothingElseAny) {
  tree_.File("t/longer.bin", std::string(70'001, 'b'));
  const auto when = std::chrono::sys_days(std::chrono::year(2019) / 3 / 31) + std::chrono::hours(1);
  ASSERT_TRUE(fs_->SetModificationTime(T("longer.bin"), when));
  for (const bool with_stats : {false, true}) {
    SCOPED_TRACE(with_stats);
    FolderScan scan;
    scan.with_stats = with_stats;
    fs_->ScanFolder(tree_.Path("t"), scan);
    ASSERT_EQ(scan.result, ListResult::kListed);
    std::size_t files = 0;
    std::optional<FileStat> longer;
    for (const ScanItem item : scan.items) {
      const std::string name(item.name);
      SCOPED_TRACE(name);
      const bool file = item.kind == EntryKind::kFile || item.kind == EntryKind::kFileLink;
      files += file ? 1 : 0;
      EXPECT_EQ(item.stat, with_stats && file ? fs_->Stat(T(name)) : std::nullopt);
      EXPECT_EQ(item.stat.has_value(), with_stats && file);
      if (name == "longer.bin") longer = item.stat;
    }
    // Every file of the fixture's table was looked at, and longer.bin.
    const auto table_files = std::count_if(
        std::begin(kExpectedListing), std::end(kExpectedListing), [](const ExpectedItem& item) {
          return Applies(item) &&
                 (item.kind == EntryKind::kFile || item.kind == EntryKind::kFileLink);
        });
    EXPECT_EQ(files, static_cast<std::size_t>(table_files) + 1);
    EXPECT_EQ(longer, with_stats ? std::optional(FileStat{70'001, when}) : std::nullopt);
  }
}

TEST_F(ListingFixture, ListingAndScanTellAMissingFolderFromAListedOne) {
  struct Case {
    const char* rel;
    bool posix_only;
  };
  const Case cases[] = {
      {"missing", false},        {"plain.txt", false}, {"plain.txt/x", false},
      {"missing/deeper", false}, {"dangling", true},
  };
  for (const Case& c : cases) {
    if (c.posix_only && kWindows) continue;
    SCOPED_TRACE(c.rel);
    std::vector<FolderItem> items{{"stale", 32}};
    EXPECT_EQ(fs_->ListFolder(T(c.rel), items), ListResult::kMissing);
    EXPECT_TRUE(items.empty());
    FolderScan scan;
    scan.items.push_back(ScanItem{"stale", EntryKind::kFile});
    fs_->ScanFolder(T(c.rel), scan);
    EXPECT_EQ(scan.result, ListResult::kMissing);
    EXPECT_TRUE(scan.items.empty());
  }
}

TEST_F(ListingFixture, ListingOrScanningALinkToAFolderListsTheFolderItPointsTo) {
  if (kWindows) GTEST_SKIP() << "Wine makes no links";
  std::vector<FolderItem> items;
  ASSERT_EQ(fs_->ListFolder(T("link_dir"), items), ListResult::kListed);
  const auto listed = ByName(items);
  EXPECT_EQ(listed.size(), 3U);
  ASSERT_EQ(listed.count("inner.txt"), 1U);
  EXPECT_EQ(listed.at("inner.txt").attributes, attr::kArchive);
  FolderScan scan;
  fs_->ScanFolder(T("link_dir"), scan);
  ASSERT_EQ(scan.result, ListResult::kListed);
  EXPECT_EQ(std::optional(scan.identity), fs_->FolderIdentity(T("sub")));
  ASSERT_EQ(scan.items.size(), 1U);
  EXPECT_EQ(scan.items[0].name, "inner.txt");
  EXPECT_EQ(scan.items[0].kind, EntryKind::kFile);
}

// The scan root of a root folder ("/", or "C:\") is that folder without its
// separator: "" or "C:".
TEST_F(ListingFixture, TheScanRootOfTheRootFolderListsTheRoot) {
  const std::string drive = std::filesystem::temp_directory_path().root_name().string();
  const BySystem<std::string> scan_root{"", drive};
  const std::string root = scan_root.Get() + kSep;
  std::set<std::string> expected;
  for (const auto& entry : std::filesystem::directory_iterator(testing::FsPath(root))) {
    const std::u8string name = entry.path().filename().u8string();
    expected.emplace(name.begin(), name.end());
  }
  FolderScan scan;
  fs_->ScanFolder(scan_root.Get(), scan);
  ASSERT_EQ(scan.result, ListResult::kListed);
  std::set<std::string> names;
  for (const ScanItem item : scan.items) names.emplace(item.name);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(std::optional(scan.identity), fs_->FolderIdentity(root));
  std::vector<FolderItem> items;
  ASSERT_EQ(fs_->ListFolder(scan_root.Get(), items), ListResult::kListed);
}

TEST_F(ListingFixture, AttributesOfAPathMatchTheListing) {
  for (const ExpectedItem& want : kExpectedListing) {
    if (!Applies(want)) continue;
    SCOPED_TRACE(want.name);
    EXPECT_EQ(fs_->Attributes(T(want.name)), std::optional(want.attributes.Get()));
  }
  struct Case {
    const char* rel;
    std::optional<std::uint32_t> want;
    bool posix_only;
  };
  const Case cases[] = {
      {"missing", std::nullopt, false},
      {"plain.txt/x", std::nullopt, false},
      {"sub/inner.txt", 32U, false},
      {"sub/..", 16U, false},
      {"link_dir/inner.txt", 32U, true},
      {".link_dir_hidden/inner.txt", 32U, true},  // a hidden folder on the way hides nothing
  };
  for (const Case& c : cases) {
    if (c.posix_only && kWindows) continue;
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(fs_->Attributes(T(c.rel)), c.want);
  }
}

TEST_F(ListingFixture, FolderIdentityFollowsLinksAndIsOnlyForFolders) {
  const auto sub = fs_->FolderIdentity(T("sub"));
  ASSERT_TRUE(sub.has_value());
  EXPECT_EQ(fs_->FolderIdentity(T("sub") + kSep), sub);
  EXPECT_EQ(fs_->FolderIdentity(T("hiddendir/..")), fs_->FolderIdentity(tree_.Path("t")));
  EXPECT_NE(fs_->FolderIdentity(T("hiddendir")), sub);
  for (const char* rel : {"plain.txt", "missing", "link_file", "dangling", "loop"}) {
    SCOPED_TRACE(rel);
    EXPECT_EQ(fs_->FolderIdentity(T(rel)), std::nullopt);
  }
  if (!kWindows) {
    EXPECT_EQ(fs_->FolderIdentity(T("link_dir")), sub);
  }
}

TEST_F(ListingFixture, CanonicalPathResolvesLinksDotsAndDoubleDots) {
  const auto root = fs_->CanonicalPath(tree_.root());
  ASSERT_TRUE(root.has_value());
  EXPECT_TRUE(std::filesystem::path(testing::FsPath(*root)).is_absolute()) << *root;
  EXPECT_NE(root->back(), PathSeparator());
  EXPECT_EQ(fs_->CanonicalPath(T("sub")), *root + kSep + "t" + kSep + "sub");
  EXPECT_EQ(fs_->CanonicalPath(T("hiddendir/../sub/./inner.txt")),
            *root + kSep + "t" + kSep + "sub" + kSep + "inner.txt");
  EXPECT_EQ(fs_->CanonicalPath(T("missing")), std::nullopt);
  if (kWindows) return;
  EXPECT_EQ(fs_->CanonicalPath(T("link_dir")), *root + "/t/sub");
  EXPECT_EQ(fs_->CanonicalPath(T("link_file")), *root + "/t/plain.txt");
  EXPECT_EQ(fs_->CanonicalPath(T("dangling")), std::nullopt);
}

TEST_F(ListingFixture, FileExistsHoldsForExistingNonFoldersWithLinksJudgedByTheirTarget) {
  struct Case {
    const char* rel;
    bool want;
    bool posix_only;
  };
  const Case cases[] = {
      {"plain.txt", true, false},
      {"readonly.txt", true, false},
      {"hidden.txt", true, false},
      {"Ærø ♪ Привет.mp3", true, false},
      {"sub", false, false},
      {"hiddendir", false, false},
      {"missing", false, false},
      {"plain.txt/x", false, false},
      {"link_file", true, true},
      {"link_dir", false, true},
      {"dangling", false, true},
      {"loop", false, true},
      {"link_dir/inner.txt", true, true},
  };
  for (const Case& c : cases) {
    if (c.posix_only && kWindows) continue;
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(fs_->FileExists(T(c.rel)), c.want);
  }
}

TEST(CreateFolder, MakesOneFolderUnderAnExistingParent) {
  TempTree tree;
  const auto fs = CreateNativeFileSystem();
  EXPECT_EQ(fs->CreateFolder(tree.Path("new")), FileOutcome::kDone);
  EXPECT_EQ(fs->CreateFolder(tree.Path("new/Ærø ♪")), FileOutcome::kDone);
  EXPECT_EQ(fs->Attributes(tree.Path("new")), std::optional(attr::kFolder));
  EXPECT_EQ(tree.List(), (std::vector<std::string>{"new/", "new/Ærø ♪/"}));
}

// Names the file system cannot hold are refusals by name: on Linux a name
// longer than any file system allows (the one such refusal that every Linux
// file system gives, as ":" is on FAT), on Windows characters that no
// Windows name may hold (Wine says 2 for a too long name, where Windows says
// 123 or 206 by file system).
const BySystem<std::vector<std::string>> kRefusedNames{{std::string(300, 'n')},
                                                       {"bad<name>", "bad|name?"}};

TEST(CreateFolder, NameTheFileSystemCannotHoldIsRefusedWithoutAnError) {
  TempTree tree;
  tree.Folder("deep");
  const auto fs = CreateNativeFileSystem();
  for (const std::string& name : kRefusedNames.Get()) {
    for (const std::string& path : {tree.Path(name), tree.Path("deep/") + name}) {
      SCOPED_TRACE(path);
      EXPECT_EQ(fs->CreateFolder(path), FileOutcome::kNameRefused);
    }
  }
  EXPECT_EQ(tree.List(), std::vector<std::string>{"deep/"});
}

TEST(CreateFolder, FailsWithTheCodeAndMessageOfTheCause) {
  TempTree tree;
  tree.File("file");
  tree.Folder("folder");
  if (!kWindows) tree.Link("dangling", "nowhere");
  const auto fs = CreateNativeFileSystem();
  struct Case {
    std::string rel;
    int code;
    const char* message;
    BySystem<bool> applies = {true, true};
  };
  const Case cases[] = {
      {"missing/new", 3, "The system cannot find the path specified"},
      {"missing/deeper/new", 3, "The system cannot find the path specified"},
      {"file/new", 3, "The system cannot find the path specified"},
      {"file", 183, "I/O error 183"},
      {"folder", 183, "I/O error 183"},
      {"dangling", 183, "I/O error 183", {true, false}},
  };
  for (const Case& c : cases) {
    if (!c.applies.Get()) continue;
    SCOPED_TRACE(c.rel);
    try {
      const FileOutcome outcome = fs->CreateFolder(tree.Path(c.rel));
      ADD_FAILURE() << "no IoError but outcome " << static_cast<int>(outcome);
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(ReadFile(tree.Path("file")), "x");
  const BySystem<std::vector<std::string>> left{{"dangling", "file", "folder/"},
                                                {"file", "folder/"}};
  EXPECT_EQ(tree.List(), left.Get());
}

TEST(DeleteFile, DeletesFilesAndLinksButNeverReadOnlyFilesFoldersOrLinkTargets) {
  struct Case {
    const char* rel;
    bool want;
    bool posix_only;
  };
  const Case cases[] = {
      {"plain.txt", true, false}, {"ro.txt", false, false},  {"dir", false, false},
      {"ro_dir", false, false},   {"missing", false, false}, {"link_file", true, true},
      {"link_ro", true, true},    {"link_dir", true, true},  {"dangling", true, true},
  };
  for (const Case& c : cases) {
    if (c.posix_only && kWindows) continue;
    SCOPED_TRACE(c.rel);
    TempTree tree;
    tree.File("plain.txt", "plain");
    tree.File("ro.txt", "kept");
    MakeReadOnly(tree.Path("ro.txt"));
    tree.File("dir/inner.txt", "inner");
    tree.Folder("ro_dir");
    MakeReadOnly(tree.Path("ro_dir"));
    if (!kWindows) {
      tree.Link("link_file", "plain.txt");
      tree.Link("link_ro", "ro.txt");
      tree.Link("link_dir", "dir");
      tree.Link("dangling", "nowhere");
    }
    const std::vector<std::string> before = tree.List();
    const auto fs = CreateNativeFileSystem();
    EXPECT_EQ(fs->DeleteFile(tree.Path(c.rel)),
              c.want ? DeleteOutcome::kDeleted : DeleteOutcome::kFailed);
    std::vector<std::string> left;
    for (const std::string& name : before) {
      if (!(c.want && name == c.rel)) left.push_back(name);
    }
    EXPECT_EQ(tree.List(), left);
    EXPECT_EQ(tree.Read("ro.txt"), "kept");
    EXPECT_EQ(tree.Read("dir/inner.txt"), "inner");
    if (std::string(c.rel) != "plain.txt") {
      EXPECT_EQ(tree.Read("plain.txt"), "plain");
    }
  }
}

TEST(RemoveFolder, RemovesOnlyAnEmptyFolderThatIsNoLink) {
  struct Case {
    const char* rel;
    bool want;
    bool posix_only;  // Wine keeps no read-only attribute on a folder
  };
  const Case cases[] = {
      {"empty", true, false},    {"full", false, false},   {"plain", false, false},
      {"missing", false, false}, {"ro_empty", true, true}, {"link_empty", false, true},
  };
  for (const Case& c : cases) {
    if (c.posix_only && kWindows) continue;
    SCOPED_TRACE(c.rel);
    TempTree tree;
    tree.Folder("empty");
    tree.File("full/f");
    tree.File("plain");
    if (!kWindows) {
      tree.Folder("ro_empty");
      MakeReadOnly(tree.Path("ro_empty"));
      tree.Link("link_empty", "empty");
    }
    const std::vector<std::string> before = tree.List();
    const auto fs = CreateNativeFileSystem();
    EXPECT_EQ(fs->RemoveFolder(tree.Path(c.rel)), c.want);
    std::vector<std::string> left;
    for (const std::string& name : before) {
      if (!(c.want && name == std::string(c.rel) + "/")) left.push_back(name);
    }
    EXPECT_EQ(tree.List(), left);
  }
}

// POSIX holds only the read-only bit (as the owner write bit); Windows keeps
// the whole word. The mode bits themselves are in file_system_posix_test.cpp.
TEST(SetAttributes, TheWordReadBackIsWhatTheSystemCanHold) {
  struct Case {
    const char* what;
    bool folder;
    bool read_only_before;
    std::uint32_t attributes;
    BySystem<std::uint32_t> after;
  };
  const Case cases[] = {
      {"archive on a read-only file", false, true, 32, {32, 32}},
      {"read-only and archive", false, false, 33, {33, 33}},
      {"hidden", false, false, 34, {32, 34}},
      {"system", false, false, 36, {32, 36}},
      {"read-only, hidden, system", false, false, 39, {33, 39}},
      {"hidden folder", true, false, 18, {16, 18}},
      {"folder bit on a folder", true, false, 16, {16, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    if (c.folder) {
      tree.Folder("item");
    } else {
      tree.File("item");
    }
    if (c.read_only_before) MakeReadOnly(tree.Path("item"));
    const auto fs = CreateNativeFileSystem();
    EXPECT_TRUE(fs->SetAttributes(tree.Path("item"), c.attributes));
    EXPECT_EQ(fs->Attributes(tree.Path("item")), std::optional(c.after.Get()));
  }
  const auto fs = CreateNativeFileSystem();
  TempTree tree;
  EXPECT_FALSE(fs->SetAttributes(tree.Path("missing"), attr::kArchive));
}

TEST(DeleteFile, AUnixLinkGoesAsTheLinkOrStaysAndNothingBehindItChanges) {
  // Under Wine a Unix link opens as its target, and every delete takes the
  // target: such a link stays (kSkippedLink). A folder reached through a
  // link is a folder like any other.
  struct Case {
    const char* rel;
    BySystem<DeleteOutcome> want;
  };
  constexpr auto kDeleted = DeleteOutcome::kDeleted;
  constexpr auto kSkipped = DeleteOutcome::kSkippedLink;
  const Case cases[] = {
      {"links/file", {kDeleted, kSkipped}},
      {"links/read_only", {kDeleted, kSkipped}},
      {"links/empty_folder", {kDeleted, kSkipped}},
      {"links/full_folder", {kDeleted, kSkipped}},
      {"links/full_folder/inner.txt", {kDeleted, kDeleted}},
      // Wine names an item without some of its trailing dots and blanks;
      // such an item is no link. (A link to a sibling named without them
      // is left to the tests of the tools: only Linux can remove it again.)
      {"target/Dotted. /own. ", {kDeleted, kDeleted}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    TempTree tree;
    tree.File("target/file.txt", "file");
    tree.File("target/read_only.txt", "read-only");
    MakeReadOnly(tree.Path("target/read_only.txt"));
    tree.Folder("target/empty");
    tree.File("target/full/inner.txt", "inner");
    tree.Folder("links");
    const std::pair<const char*, const char*> links[] = {
        {"links/file", "target/file.txt"},
        {"links/read_only", "target/read_only.txt"},
        {"links/empty_folder", "target/empty"},
        {"links/full_folder", "target/full"}};
    for (const auto& [link, target] : links) {
      if (!testing::MakeUnixLink(tree.Path(link), tree.Path(target))) {
        GTEST_SKIP() << "this system makes no Unix links";
      }
    }
    const auto fs = CreateNativeFileSystem();
    // Made and removed through the services: the standard library would
    // drop the dot and the blank on Windows, and the tree's own clean-up
    // would not manage them.
    struct Dotted {
      FileSystem& fs;
      std::string folder;
      ~Dotted() {
        fs.DeleteFile(folder + kSep + "own. ");
        fs.RemoveFolder(folder);
      }
    } dotted{*fs, tree.Path("target/Dotted. ")};
    ASSERT_EQ(fs->CreateFolder(dotted.folder), FileOutcome::kDone);
    const auto own = fs->CreateTextFile(dotted.folder + kSep + "own. ");
    own->WriteLine("own");
    own->Close();
    // A link to a folder is listed as a link, under Wine too, where its
    // reparse point has no tag.
    std::vector<FolderItem> items;
    ASSERT_EQ(fs->ListFolder(tree.Path("links"), items), ListResult::kListed);
    for (const FolderItem& item : items) {
      if (item.name.ends_with("_folder")) {
        EXPECT_EQ(item.attributes & (attr::kLink | attr::kFolder), attr::kLink | attr::kFolder)
            << item.name;
      }
    }
    // And a scan never takes it for a folder to walk into.
    FolderScan scan;
    fs->ScanFolder(tree.Path("links"), scan);
    ASSERT_EQ(scan.result, ListResult::kListed);
    for (std::size_t k = 0; k < scan.items.size(); ++k) {
      const ScanItem item = scan.items[k];
      if (item.name.ends_with("_folder")) {
        EXPECT_EQ(item.kind, EntryKind::kFolderLink) << item.name;
      }
    }
    // As the folder removal does: the attributes first, then the delete.
    const std::string path = tree.Path(c.rel);
    fs->SetAttributes(path, attr::kArchive);
    EXPECT_EQ(fs->DeleteFile(path), c.want.Get());
    const bool gone = c.want.Get() == kDeleted;
    EXPECT_EQ(fs->Attributes(path).has_value(), !gone);
    EXPECT_EQ(tree.Read("target/file.txt"), "file");
    EXPECT_EQ(tree.Read("target/read_only.txt"), "read-only");
    EXPECT_NE(fs->Attributes(tree.Path("target/read_only.txt")).value_or(0) & attr::kReadOnly, 0U)
        << "what a link points to keeps its attributes";
    EXPECT_TRUE(fs->FolderIdentity(tree.Path("target/empty")).has_value());
    EXPECT_EQ(tree.Exists("target/full/inner.txt"), std::string(c.rel) != cases[4].rel);
  }
}

TEST(SetAttributes, AResetReadOnlyFileCanBeDeleted) {
  TempTree tree;
  tree.File("ro.mp3");
  MakeReadOnly(tree.Path("ro.mp3"));
  const auto fs = CreateNativeFileSystem();
  ASSERT_EQ(fs->DeleteFile(tree.Path("ro.mp3")), DeleteOutcome::kFailed);
  EXPECT_TRUE(fs->SetAttributes(tree.Path("ro.mp3"), attr::kArchive));
  EXPECT_EQ(fs->DeleteFile(tree.Path("ro.mp3")), DeleteOutcome::kDeleted);
  EXPECT_FALSE(tree.Exists("ro.mp3"));
}

// Bytes of every value, line ends among them, with no period to hide a fault.
std::string MixedBytes(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : out) {
    x = x * 1103515245U + 12345U;
    c = static_cast<char>(x >> 23);
  }
  return out;
}

TEST(CopyFile, CopiesTheBytesExactlyOverAnyTargetAndKeepsTheModificationTime) {
  struct Case {
    const char* what;
    std::string content;
    std::optional<std::string> old_target;
  };
  const Case cases[] = {
      {"empty file, no target", "", std::nullopt},
      {"small file over a longer target", "short\r\n", std::string(5000, 'o')},
      {"1 MiB and more over a shorter target", MixedBytes((1U << 20) + 4099), "old"},
      {"over an empty target", MixedBytes(200), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.File("src/track ♪.mp3", c.content);
    // Some ten years back, to the 100 ns step where the test can set one
    // (std::filesystem sets whole seconds on Windows).
    const FileTime when =
        std::chrono::duration_cast<std::chrono::seconds>(
            ModificationTime(tree.Path("src/track ♪.mp3")) - std::chrono::hours(24 * 3650)) +
        FileTime(BySystem<std::int64_t>{1'234'567, 0}.Get());
    SetModificationTime(tree.Path("src/track ♪.mp3"), when);
    tree.Folder("dst");
    if (c.old_target) tree.File("dst/track ♪.mp3", *c.old_target);
    const auto fs = CreateNativeFileSystem();
    EXPECT_EQ(fs->CopyFile(tree.Path("src/track ♪.mp3"), tree.Path("dst/track ♪.mp3")),
              FileOutcome::kDone);
    EXPECT_TRUE(tree.Read("dst/track ♪.mp3") == c.content) << "copy differs from its source";
    EXPECT_EQ(ModificationTime(tree.Path("dst/track ♪.mp3")).count(), when.count());
    EXPECT_TRUE(tree.Read("src/track ♪.mp3") == c.content);
    EXPECT_EQ(tree.List("dst"), std::vector<std::string>{"dst/track ♪.mp3"}) << "temporary left";
  }
}

// The copy of a read-only, hidden file is read-only and hidden as its source
// is (Windows keeps "hidden"; Linux has no such bit), also for an ordinary
// user under Wine, who may not change a read-only file's other bits.
TEST(CopyFile, ACopyOfAReadOnlyHiddenFileKeepsItsAttributes) {
  TempTree tree;
  tree.File("src/ro.mp3", "read-only");
  tree.Folder("dst");
  const auto fs = CreateNativeFileSystem();
  ASSERT_TRUE(fs->SetAttributes(tree.Path("src/ro.mp3"), 35));
  const BySystem<std::uint32_t> word{33, 35};
  ASSERT_EQ(fs->Attributes(tree.Path("src/ro.mp3")), std::optional(word.Get()));
  EXPECT_EQ(fs->CopyFile(tree.Path("src/ro.mp3"), tree.Path("dst/ro.mp3")), FileOutcome::kDone);
  EXPECT_EQ(fs->Attributes(tree.Path("dst/ro.mp3")), std::optional(word.Get()));
  EXPECT_EQ(tree.List("dst"), std::vector<std::string>{"dst/ro.mp3"}) << "temporary left";
  EXPECT_TRUE(fs->SetAttributes(tree.Path("dst/ro.mp3"), attr::kArchive));
  EXPECT_TRUE(fs->SetAttributes(tree.Path("src/ro.mp3"), attr::kArchive));
}

TEST(CopyFile, FailsWithoutTouchingTheTargetOrLeavingATemporaryFile) {
  struct Case {
    const char* what;
    std::string from;  // relative to the tree, or absolute when it starts with "/"
    const char* to;
    bool posix_only;
  };
  const Case cases[] = {
      {"read-only target", "src.mp3", "dst/ro.mp3", false},
      {"target folder missing", "src.mp3", "dst/missing/new.mp3", false},
      {"target is a folder", "src.mp3", "dst/folder", false},
      {"source missing", "missing.mp3", "dst/old.mp3", false},
      {"source is a folder", "srcdir", "dst/old.mp3", false},
      {"source is a dangling link", "dangling", "dst/old.mp3", true},
      // Opens, but its first read fails: the copy is abandoned half-way.
      {"source unreadable after opening", "/proc/self/mem", "dst/old.mp3", true},
  };
  const std::vector<std::string> dst_before{"dst/folder/", "dst/old.mp3", "dst/ro.mp3"};
  for (const Case& c : cases) {
    if (c.posix_only && kWindows) continue;
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.File("src.mp3", "new content");
    tree.Folder("srcdir");
    if (!kWindows) tree.Link("dangling", "nowhere");
    tree.File("dst/ro.mp3", "read-only");
    MakeReadOnly(tree.Path("dst/ro.mp3"));
    tree.File("dst/old.mp3", "old");
    tree.Folder("dst/folder");
    const auto fs = CreateNativeFileSystem();
    const std::string from = c.from.front() == '/' ? c.from : tree.Path(c.from);
    EXPECT_EQ(fs->CopyFile(from, tree.Path(c.to)), FileOutcome::kFailed);
    EXPECT_EQ(tree.List("dst"), dst_before);
    EXPECT_EQ(tree.Read("dst/ro.mp3"), "read-only");
    EXPECT_EQ(fs->Attributes(tree.Path("dst/ro.mp3")), std::optional(33U));
    EXPECT_EQ(tree.Read("dst/old.mp3"), "old");
  }
}

TEST(ReplaceFile, PutsTheFinishedFileInPlaceOrChangesNothing) {
  struct Case {
    const char* what;
    const char* from;  // below "d/"
    const char* to;
    bool ok;
    std::vector<std::string> after;  // the listing of "d"
  };
  const Case cases[] = {
      {"new name", "part.tmp", "new.mp3", true, {"d/new.mp3"}},
      {"over a file", "part.tmp", "old.mp3", true, {"d/old.mp3"}},
      {"over a read-only file", "part.tmp", "ro.mp3", false, {"d/part.tmp", "d/ro.mp3"}},
      {"over a folder", "part.tmp", "folder.mp3", false, {"d/folder.mp3/", "d/part.tmp"}},
      {"empty file", "empty.tmp", "new.mp3", false, {"d/empty.tmp"}},
      {"no file", "missing.tmp", "old.mp3", false, {"d/old.mp3"}},
      {"a folder", "sub.tmp", "new.mp3", false, {"d/sub.tmp/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.Folder("d");
    const std::string from = c.from;
    if (from == "part.tmp") tree.File("d/part.tmp", "finished");
    if (from == "empty.tmp") tree.File("d/empty.tmp", "");
    if (from == "sub.tmp") tree.Folder("d/sub.tmp");
    const std::string to = c.to;
    if (to == "old.mp3") tree.File("d/old.mp3", "old");
    if (to == "ro.mp3") {
      tree.File("d/ro.mp3", "read-only");
      MakeReadOnly(tree.Path("d/ro.mp3"));
    }
    if (to == "folder.mp3") tree.Folder("d/folder.mp3");
    const auto fs = CreateNativeFileSystem();

    EXPECT_EQ(fs->ReplaceFile(tree.Path("d/") + c.from, tree.Path("d/") + c.to),
              c.ok ? FileOutcome::kDone : FileOutcome::kFailed);

    EXPECT_EQ(tree.List("d"), c.after);
    if (c.ok) {
      EXPECT_EQ(tree.Read("d/" + to), "finished");
    } else if (to == "ro.mp3" || to == "old.mp3") {
      EXPECT_EQ(tree.Read("d/" + to), to == "ro.mp3" ? "read-only" : "old");
    }
  }
}

// A file's time as the standard library reads and sets it behind the
// services' back, on the services' clock: to the nanosecond on POSIX, in
// whole seconds and from 1970 on on Windows (its library goes no finer and
// reads no earlier time).
korvane::FileTime SystemTime(const std::string& path) {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(
      std::chrono::file_clock::to_sys(std::filesystem::last_write_time(testing::FsPath(path))));
}

void SetSystemTime(const std::string& path, korvane::FileTime time) {
  std::filesystem::last_write_time(
      testing::FsPath(path),
      std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(
          std::chrono::file_clock::from_sys(time)));
}

TEST(Stat, GivesTheSizeAndTimeOfARegularFileAndNothingForAnythingElse) {
  using namespace std::chrono;
  TempTree tree;
  tree.File("d/track ♪.mp3", MixedBytes(70'001));
  tree.File("d/empty.mp3", "");
  tree.Folder("d/folder.mp3");
  // Some ten years back, with nanoseconds where the test can set them
  // (std::filesystem sets whole seconds on Windows).
  const korvane::FileTime when = floor<seconds>(system_clock::now()) - hours(24 * 3650) +
                                 nanoseconds(BySystem<std::int64_t>{123'456'789, 0}.Get());
  SetSystemTime(tree.Path("d/track ♪.mp3"), when);
  ASSERT_EQ(SystemTime(tree.Path("d/track ♪.mp3")), when);
  const auto fs = CreateNativeFileSystem();

  EXPECT_EQ(fs->Stat(tree.Path("d/track ♪.mp3")), std::optional(FileStat{70'001, when}));
  const std::optional<FileStat> empty = fs->Stat(tree.Path("d/empty.mp3"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size, 0U);
  EXPECT_EQ(kWindows ? floor<seconds>(empty->modified) : empty->modified,
            SystemTime(tree.Path("d/empty.mp3")));
  EXPECT_EQ(fs->Stat(tree.Path("d/folder.mp3")), std::nullopt);
  EXPECT_EQ(fs->Stat(tree.Path("d/missing.mp3")), std::nullopt);
  EXPECT_EQ(fs->Stat(tree.Path("missing/a.mp3")), std::nullopt);
}

TEST(SetModificationTime, GivesTheFileATimeThatTheSystemReadsBack) {
  using namespace std::chrono;
  // Whole 100 ns steps on Windows; nanoseconds where POSIX keeps them.
  const korvane::FileTime recent =
      floor<seconds>(system_clock::now()) - hours(24 * 3650) +
      nanoseconds(BySystem<std::int64_t>{123'456'789, 123'456'700}.Get());
  const std::pair<const char*, korvane::FileTime> cases[] = {
      {"ten years back", recent},
      {"before 1970", sys_days(1969y / July / 20) + 20h + 17min + 40s},
      {"after 2038", sys_days(2040y / January / 1) + 500ms},
  };
  TempTree tree;
  tree.File("track.mp3", "content");
  const auto fs = CreateNativeFileSystem();
  for (const auto& [what, time] : cases) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(fs->SetModificationTime(tree.Path("track.mp3"), time));
    if (!kWindows) {
      EXPECT_EQ(SystemTime(tree.Path("track.mp3")), time);
    } else if (time >= korvane::FileTime{}) {
      EXPECT_EQ(SystemTime(tree.Path("track.mp3")), floor<seconds>(time));
    }
    EXPECT_EQ(fs->Stat(tree.Path("track.mp3")), std::optional(FileStat{7, time}));
    EXPECT_EQ(tree.Read("track.mp3"), "content");
  }
  tree.Folder("folder");
  EXPECT_FALSE(fs->SetModificationTime(tree.Path("folder"), recent));
  EXPECT_FALSE(fs->SetModificationTime(tree.Path("missing.mp3"), recent));
  EXPECT_FALSE(tree.Exists("missing.mp3"));
}

TEST(CopyToTemporary, CopiesTheBytesIntoANewTemporaryFileBesideTheSource) {
  for (const std::string& content : {std::string(), MixedBytes((1U << 20) + 4099)}) {
    SCOPED_TRACE(content.size());
    TempTree tree;
    tree.File("d/track ♪.mp3", content);
    const std::string source = tree.Path("d") + kSep + "track ♪.mp3";
    const auto fs = CreateNativeFileSystem();

    const std::unique_ptr<HeldFile> copy = fs->CopyToTemporary(source);

    ASSERT_NE(copy, nullptr);
    const std::string name(FileNamePart(copy->path()));
    EXPECT_EQ(FolderPart(copy->path()), tree.Path("d") + kSep);
    EXPECT_TRUE(name.starts_with(".korvane-") && name.ends_with(".tmp")) << name;
    EXPECT_TRUE(ReadFile(copy->path()) == content) << "copy differs from its source";
    EXPECT_TRUE(tree.Read("d/track ♪.mp3") == content);
    EXPECT_EQ(tree.List("d"), (std::vector<std::string>{"d/" + name, "d/track ♪.mp3"}));
    const std::unique_ptr<HeldFile> second = fs->CopyToTemporary(source);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->path(), copy->path());
    EXPECT_TRUE(ReadFile(copy->path()) == content) << "the first copy was touched";
  }
}

TEST(CopyToTemporary, CopyOfAReadOnlyFileCanBeDeleted) {
  TempTree tree;
  tree.File("ro.mp3", "read-only");
  MakeReadOnly(tree.Path("ro.mp3"));
  const auto fs = CreateNativeFileSystem();
  std::unique_ptr<HeldFile> copy = fs->CopyToTemporary(tree.Path("ro.mp3"));
  ASSERT_NE(copy, nullptr);
  const std::string path = copy->path();
  EXPECT_EQ(ReadFile(path), "read-only");
  copy.reset();
  EXPECT_EQ(fs->Attributes(path).value_or(0) & attr::kReadOnly, 0U);
  EXPECT_EQ(fs->DeleteFile(path), DeleteOutcome::kDeleted);
  EXPECT_EQ(tree.List(), std::vector<std::string>{"ro.mp3"});
}

TEST(CopyToTemporary, SourceThatIsNoFileGivesNothingAndLeavesNothing) {
  TempTree tree;
  tree.Folder("d/folder.mp3");
  const auto fs = CreateNativeFileSystem();
  for (const char* from : {"d/missing.mp3", "d/folder.mp3", "missing/a.mp3"}) {
    SCOPED_TRACE(from);
    EXPECT_EQ(fs->CopyToTemporary(tree.Path(from)), nullptr);
    EXPECT_EQ(tree.List(), (std::vector<std::string>{"d/", "d/folder.mp3/"}));
  }
}

// The temporary name is fine; the final name is not. The refusal is told
// apart from other failures, and nothing is left behind.
TEST(CopyAndReplace, NameTheFileSystemCannotHoldIsRefusedAndLeavesNothing) {
  for (const std::string& name : kRefusedNames.Get()) {
    SCOPED_TRACE(name);
    TempTree tree;
    tree.File("src.mp3", "track");
    tree.File("d/part.tmp", "finished");
    const auto fs = CreateNativeFileSystem();
    EXPECT_EQ(fs->CopyFile(tree.Path("src.mp3"), tree.Path("d/") + name),
              FileOutcome::kNameRefused);
    EXPECT_EQ(tree.List("d"), std::vector<std::string>{"d/part.tmp"});
    EXPECT_EQ(fs->ReplaceFile(tree.Path("d/part.tmp"), tree.Path("d/") + name),
              FileOutcome::kNameRefused);
    EXPECT_EQ(tree.List("d"), std::vector<std::string>{"d/part.tmp"}) << "the caller's to delete";
    EXPECT_EQ(tree.Read("d/part.tmp"), "finished");
  }
}

// A name that ends in a dot or a blank is a name of its own, on Linux and
// on Windows (NTFS holds it; a collection written from Linux has such
// folders): never the same name without them. Only the file services look:
// the standard library's paths on Windows would take "Album." for "Album".
TEST(TrailingDotsAndBlanks, NameTheServicesThemselves) {
  TempTree tree;
  const auto fs = CreateNativeFileSystem();
  for (const std::string name : {"Album.", "Blank ", "Both. "}) {
    SCOPED_TRACE("[" + name + "]");
    const std::string folder = tree.Path(name);
    const std::string track = folder + kSep + "01 Song.mp3";
    ASSERT_EQ(fs->CreateFolder(folder), FileOutcome::kDone);
    EXPECT_TRUE(fs->FolderIdentity(folder).has_value());
    EXPECT_FALSE(fs->FolderIdentity(tree.Path("Album")).has_value());
    EXPECT_FALSE(fs->FolderIdentity(tree.Path("Blank")).has_value());
    EXPECT_FALSE(fs->FolderIdentity(tree.Path("Both")).has_value());
    tree.File("source.mp3", "track");
    ASSERT_EQ(fs->CopyFile(tree.Path("source.mp3"), track), FileOutcome::kDone);
    EXPECT_TRUE(fs->FileExists(track));
    std::vector<FolderItem> items;
    ASSERT_EQ(fs->ListFolder(folder, items), ListResult::kListed);
    std::set<std::string> names;
    for (const FolderItem& item : items) names.insert(item.name);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "01 Song.mp3"}));
    std::vector<FolderItem> top;
    ASSERT_EQ(fs->ListFolder(tree.root().substr(0, tree.root().size() - 1), top),
              ListResult::kListed);
    bool listed = false;
    for (const FolderItem& item : top) listed = listed || item.name == name;
    EXPECT_TRUE(listed);
    // Gone again through the services, which the tree's own clean-up might
    // not manage on Windows.
    EXPECT_EQ(fs->DeleteFile(track), DeleteOutcome::kDeleted);
    EXPECT_TRUE(fs->RemoveFolder(folder));
    EXPECT_FALSE(fs->FolderIdentity(folder).has_value());
  }
}

TEST(TemporarySibling, NamesAHiddenTmpFileInTheSameFolderThatNobodyCanForesee) {
  const std::string folder = kSep + "music" + kSep + "Artist" + kSep;
  // ".korvane-", 16 hexadecimal digits drawn at random, ".tmp": no process
  // id and no count that another user could work out.
  const std::regex form(R"(\.korvane-[0-9a-f]{16}\.tmp)");
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    const std::string t = TemporarySibling(folder + "01 Song.mp3");
    ASSERT_EQ(t.rfind(folder, 0), 0U) << t;
    EXPECT_TRUE(std::regex_match(t.substr(folder.size()), form)) << t;
    names.insert(t);
  }
  EXPECT_EQ(names.size(), 200U);
  const std::string bare = TemporarySibling("01 Song.mp3");
  EXPECT_TRUE(std::regex_match(bare, form)) << bare;
}

TEST(CreateHeldFile, MakesANewEmptyFileBesideThePathAndHoldsIt) {
  TempTree tree;
  tree.Folder("d");
  tree.File("d/01 Song.mp3", "old");
  const auto fs = CreateNativeFileSystem();
  const std::string beside = tree.Path("d") + kSep + "01 Song.mp3";
  FileSystem::HeldFileResult a = fs->CreateHeldFile(beside);
  FileSystem::HeldFileResult b = fs->CreateHeldFile(beside);
  ASSERT_EQ(a.outcome, FileOutcome::kDone);
  ASSERT_EQ(b.outcome, FileOutcome::kDone);
  ASSERT_TRUE(a.file && b.file);
  EXPECT_NE(a.file->path(), b.file->path());
  for (const HeldFile* held : {a.file.get(), b.file.get()}) {
    SCOPED_TRACE(held->path());
    EXPECT_EQ(held->path().rfind(tree.Path("d") + kSep + ".korvane-", 0), 0U);
    EXPECT_EQ(ReadFile(held->path()), "");
    EXPECT_EQ(held->NameForTool(), testing::PerSystem<std::string>("/dev/fd/3", held->path()));
  }
  EXPECT_EQ(tree.Read("d/01 Song.mp3"), "old");
  // With room on the disk the probe's block goes in.
  EXPECT_FALSE(a.file->OutOfRoom());
  EXPECT_EQ(ReadFile(a.file->path()).size(), 4096U);
  // Held, it cannot be deleted or renamed on Windows: nothing else can take
  // its place for a tool that opens it by its name.
  const std::string path = a.file->path();
  EXPECT_EQ(fs->DeleteFile(path), kWindows ? DeleteOutcome::kFailed : DeleteOutcome::kDeleted);
  if (kWindows) {
    a.file.reset();
    EXPECT_EQ(fs->DeleteFile(path), DeleteOutcome::kDeleted);
  }
  const std::string other = b.file->path();
  b.file.reset();  // closed, the file stays
  EXPECT_EQ(ReadFile(other), "");
}

TEST(CreateHeldFile, MakesNothingWhereTheFolderCannotTakeIt) {
  TempTree tree;
  tree.Folder("d");
  const auto fs = CreateNativeFileSystem();
  struct Case {
    std::string beside;
    FileOutcome outcome;
  };
  std::vector<Case> cases = {{tree.Path("missing/a.mp3"), FileOutcome::kFailed}};
  for (const std::string& name : kRefusedNames.Get()) {
    cases.push_back({tree.Path("d/") + name + kSep + "a.mp3", FileOutcome::kNameRefused});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beside);
    const FileSystem::HeldFileResult made = fs->CreateHeldFile(c.beside);
    EXPECT_EQ(made.outcome, c.outcome);
    EXPECT_FALSE(made.file);
  }
  EXPECT_EQ(tree.List(), std::vector<std::string>{"d/"});
}

TEST(FolderLock, OneHolderAtATimeByAnyPathTillItLetsGo) {
  TempTree tree;
  tree.Folder("Out");
  tree.File("file.mp3");
  const auto fs = CreateNativeFileSystem();
  LockAttempt first = fs->LockFolder(tree.Path("Out"));
  ASSERT_EQ(first.state, LockState::kHeld);
  ASSERT_TRUE(first.lock);
  // The same folder by other names: a trailing separator; in capitals on
  // Windows, through a link elsewhere (Wine makes none).
  std::vector<std::string> names = {tree.Path("Out") + kSep};
  if (kWindows) {
    std::string upper = tree.Path("OUT");
    names.push_back(upper);
  } else {
    tree.Link("To out", tree.Path("Out"));
    names.push_back(tree.Path("To out"));
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const LockAttempt second = fs->LockFolder(name);
    EXPECT_EQ(second.state, LockState::kTaken);
    EXPECT_FALSE(second.lock);
  }
  first.lock.reset();
  EXPECT_EQ(fs->LockFolder(names.back()).state, LockState::kHeld);
  // What is no folder is not locked, and nothing is made.
  EXPECT_EQ(fs->LockFolder(tree.Path("missing")).state, LockState::kNotLocked);
  EXPECT_EQ(fs->LockFolder(tree.Path("file.mp3")).state, LockState::kNotLocked);
  EXPECT_FALSE(tree.Exists("missing"));
}

// The lock guards a tree: the folder itself alone, the folders above it
// shared. Another lock below it or above it is refused and names the folder
// that holds it; one beside it is taken at once, and so is the folder again
// once the holder lets go.
TEST(FolderLock, GuardsTheTreeAndNamesTheHolder) {
  TempTree tree;
  tree.Folder("Music/Out/Deep/Er");
  tree.Folder("Music/Beside");
  const auto fs = CreateNativeFileSystem();
  LockAttempt first = fs->LockFolder(tree.Path("Music/Out"));
  ASSERT_EQ(first.state, LockState::kHeld);
  const std::string holder = tree.Path("Music/Out") + kSep;
  struct Case {
    const char* folder;
    LockState state;
  };
  const Case cases[] = {
      {"Music/Out/Deep/Er", LockState::kTaken},
      {"Music/Out/Deep", LockState::kTaken},
      {"Music", LockState::kTaken},
      {"", LockState::kTaken},
      {"Music/Beside", LockState::kHeld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const LockAttempt other = fs->LockFolder(tree.Path(c.folder));
    EXPECT_EQ(other.state, c.state);
    EXPECT_EQ(static_cast<bool>(other.lock), c.state == LockState::kHeld);
    if (c.state == LockState::kTaken) {
      // Compared by identity: the holder's path may be the real one.
      ASSERT_FALSE(other.holder.empty());
      EXPECT_EQ(fs->FolderIdentity(other.holder), fs->FolderIdentity(holder)) << other.holder;
    }
  }
  // Two runs side by side hold the folder above them together, and a run
  // above both is refused while either goes on.
  LockAttempt beside = fs->LockFolder(tree.Path("Music/Beside"));
  ASSERT_EQ(beside.state, LockState::kHeld);
  first.lock.reset();
  EXPECT_EQ(fs->LockFolder(tree.Path("Music")).state, LockState::kTaken);
  beside.lock.reset();
  EXPECT_EQ(fs->LockFolder(tree.Path("Music")).state, LockState::kHeld);
  EXPECT_EQ(fs->LockFolder(tree.Path("Music/Out/Deep")).state, LockState::kHeld);
  // No lock leaves a file of its own behind.
  EXPECT_EQ(tree.List("Music/Out"),
            (std::vector<std::string>{"Music/Out/Deep/", "Music/Out/Deep/Er/"}));
}

// On Windows the held folder has a lock file that nobody else may open, as
// the run of another computer on a shared folder would try to: it sees the
// folder taken. The file is hidden, and goes with the lock.
TEST(FolderLock, AWindowsLockHoldsAFileNoOtherProgramMayOpen) {
  if (!kWindows) GTEST_SKIP() << "Linux locks the folder itself";
  TempTree tree;
  tree.Folder("Out");
  const auto fs = CreateNativeFileSystem();
  const std::string file = tree.Path("Out/") + std::string(kRunLockName);
  {
    const LockAttempt held = fs->LockFolder(tree.Path("Out"));
    ASSERT_EQ(held.state, LockState::kHeld);
    const std::optional<std::uint32_t> attributes = fs->Attributes(file);
    ASSERT_TRUE(attributes);
    EXPECT_NE(*attributes & attr::kHidden, 0U);
    std::ifstream other(std::filesystem::path(std::u8string(file.begin(), file.end())));
    EXPECT_FALSE(other.is_open());
  }
  EXPECT_FALSE(tree.Exists("Out/" + std::string(kRunLockName)));
}

// Folder names whose paths pass the old 260-character limit of Windows: every
// service works on them, and the texts keep the form they were given in.
TEST(LongPaths, EveryServiceWorksPastTwoHundredAndSixtyCharacters) {
  TempTree tree;
  const auto fs = CreateNativeFileSystem();
  std::string deep = tree.root() + "deep";
  ASSERT_EQ(fs->CreateFolder(deep), FileOutcome::kDone);
  while (deep.size() < 400) {
    deep += kSep + std::string(60, 'd');
    ASSERT_EQ(fs->CreateFolder(deep), FileOutcome::kDone);
  }
  const std::string file = deep + kSep + "Ærø track.mp3";
  auto writer = fs->CreateTextFile(file);
  writer->WriteLine("long");
  writer->Close();
  EXPECT_TRUE(fs->FileExists(file));
  EXPECT_EQ(fs->Attributes(file), std::optional(32U));
  std::vector<FolderItem> items;
  ASSERT_EQ(fs->ListFolder(deep, items), ListResult::kListed);
  EXPECT_EQ(items.size(), 3U);
  EXPECT_TRUE(fs->FolderIdentity(deep).has_value());
  const auto canonical = fs->CanonicalPath(file);
  ASSERT_TRUE(canonical.has_value());
  EXPECT_GT(canonical->size(), 400U);
  EXPECT_TRUE(canonical->ends_with(kSep + "Ærø track.mp3")) << *canonical;
  EXPECT_EQ(fs->CopyFile(file, file + ".copy"), FileOutcome::kDone);
  EXPECT_EQ(fs->OpenTextFile(file + ".copy")->ReadLine(), "long");
  EXPECT_TRUE(fs->SetAttributes(file, attr::kArchive | attr::kReadOnly));
  EXPECT_EQ(fs->DeleteFile(file), DeleteOutcome::kFailed);
  EXPECT_TRUE(fs->SetAttributes(file, attr::kArchive));
  EXPECT_EQ(fs->DeleteFile(file), DeleteOutcome::kDeleted);
  EXPECT_EQ(fs->DeleteFile(file + ".copy"), DeleteOutcome::kDeleted);
  EXPECT_TRUE(fs->RemoveFolder(deep));
  EXPECT_FALSE(fs->FolderIdentity(deep).has_value());
}

}  // namespace
}  // namespace korvane
