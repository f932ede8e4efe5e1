// The POSIX file services against a real temporary tree: the attribute words
// of listed items, existence, creating, deleting, copying and putting a
// finished file in place, and the Windows read-only rule that the services
// emulate from the owner write bit.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/io_error.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::ReadFile;
using testing::TempTree;

constexpr std::uint32_t kBitsOfFolderBits = attr::kFolder | attr::kArchive | attr::kLink;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

void SetMode(const std::string& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0); }

// The tree that the listing tests look at: every kind of item inside "t".
class ListingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.File("t/plain.txt");
    tree_.File("t/readonly.txt");
    SetMode(tree_.Path("t/readonly.txt"), 0444);
    tree_.File("t/.hidden");
    tree_.File("t/.hidden_readonly");
    SetMode(tree_.Path("t/.hidden_readonly"), 0400);
    tree_.File("t/no_owner_write", "x");
    SetMode(tree_.Path("t/no_owner_write"), 0066);  // others may write: still read-only
    tree_.File("t/sub/inner.txt");
    tree_.Folder("t/.hiddendir");
    tree_.Folder("t/rofolder");
    SetMode(tree_.Path("t/rofolder"), 0555);
    tree_.Link("t/link_file", "plain.txt");
    tree_.Link("t/link_readonly", "readonly.txt");
    tree_.Link("t/link_dir", "sub");
    tree_.Link("t/.link_dir_hidden", "sub");
    tree_.Link("t/dangling", "missing");
    tree_.Link("t/loop", "loop");
    EXPECT_EQ(::mkfifo(T("fifo").c_str(), 0644), 0);
    tree_.Link("t/link_null", "/dev/null");
  }

  std::string T(const std::string& rel) const { return tree_.Path("t/" + rel); }

  TempTree tree_;
  std::unique_ptr<FileSystem> fs_ = CreateNativeFileSystem();
};

struct ExpectedItem {
  const char* name;
  std::uint32_t attributes;
  // The folder whose identity the item carries (relative to "t"), or null.
  const char* leads_to;
};

// Every name of the fixture folder with its whole attribute word.
const ExpectedItem kExpectedListing[] = {
    {".", 16, "."},
    {"..", 16, ".."},
    {"plain.txt", 32, nullptr},
    {"readonly.txt", 33, nullptr},
    {".hidden", 34, nullptr},
    {".hidden_readonly", 35, nullptr},
    {"no_owner_write", 33, nullptr},
    {"sub", 16, "sub"},
    {".hiddendir", 18, ".hiddendir"},
    {"rofolder", 17, "rofolder"},
    {"link_file", 1056, nullptr},
    {"link_readonly", 1056, nullptr},  // a link is never read-only itself
    {"link_dir", 1040, "sub"},
    {".link_dir_hidden", 1042, "sub"},
    {"dangling", 1056, nullptr},
    {"loop", 1056, nullptr},
    {"fifo", 96, nullptr},         // no regular file: a reader could wait for ever
    {"link_null", 1120, nullptr},  // judged by the device it points to
};

std::map<std::string, FolderItem> ByName(const std::vector<FolderItem>& items) {
  std::map<std::string, FolderItem> out;
  for (const FolderItem& item : items) {
    EXPECT_TRUE(out.emplace(item.name, item).second) << "listed twice: " << item.name;
  }
  return out;
}

TEST_F(ListingFixture, ListFolderAllGivesTheWholeAttributeWordOfEveryItem) {
  std::vector<FolderItem> items{{"stale", 1, {}}};
  ASSERT_EQ(fs_->ListFolder(tree_.Path("t"), ListDetail::kAll, items), ListResult::kListed);
  const auto listed = ByName(items);
  EXPECT_EQ(listed.size(), std::size(kExpectedListing));
  for (const ExpectedItem& want : kExpectedListing) {
    SCOPED_TRACE(want.name);
    const auto it = listed.find(want.name);
    ASSERT_NE(it, listed.end()) << "not listed";
    EXPECT_EQ(it->second.attributes, want.attributes);
    if (want.leads_to != nullptr) {
      EXPECT_EQ(std::optional(it->second.identity), fs_->FolderIdentity(T(want.leads_to)));
    }
  }
}

TEST_F(ListingFixture, ListFolderFolderBitsAndWalkAgreeWithAllOnFolderArchiveLinkAndIdentity) {
  std::vector<FolderItem> all;
  ASSERT_EQ(fs_->ListFolder(tree_.Path("t"), ListDetail::kAll, all), ListResult::kListed);
  for (const ListDetail detail : {ListDetail::kFolderBits, ListDetail::kWalk}) {
    SCOPED_TRACE(detail == ListDetail::kWalk ? "walk" : "folder bits");
    std::vector<FolderItem> cheap;
    ASSERT_EQ(fs_->ListFolder(tree_.Path("t"), detail, cheap), ListResult::kListed);
    ASSERT_EQ(cheap.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      SCOPED_TRACE(all[i].name);
      EXPECT_EQ(cheap[i].name, all[i].name);  // the same enumeration order
      EXPECT_EQ(cheap[i].attributes & ~kBitsOfFolderBits, 0U) << "only folder, archive and link";
      EXPECT_EQ(cheap[i].attributes, all[i].attributes & kBitsOfFolderBits);
      const bool dots = all[i].name == "." || all[i].name == "..";
      if ((all[i].attributes & attr::kFolder) != 0 && !(dots && detail == ListDetail::kWalk)) {
        EXPECT_EQ(cheap[i].identity, all[i].identity);
      }
    }
  }
}

TEST_F(ListingFixture, ListFolderFindsNoFolderWithNoItemsWhereThereIsNone) {
  for (const char* rel : {"missing", "plain.txt", "dangling", "plain.txt/x"}) {
    for (const ListDetail detail : {ListDetail::kAll, ListDetail::kFolderBits}) {
      SCOPED_TRACE(rel);
      std::vector<FolderItem> items{{"stale", 32, {}}};
      EXPECT_EQ(fs_->ListFolder(T(rel), detail, items), ListResult::kMissing);
      EXPECT_TRUE(items.empty());
    }
  }
}

TEST_F(ListingFixture, ListFolderOfALinkToAFolderListsTheFolderItPointsTo) {
  std::vector<FolderItem> items;
  ASSERT_EQ(fs_->ListFolder(T("link_dir"), ListDetail::kAll, items), ListResult::kListed);
  const auto listed = ByName(items);
  EXPECT_EQ(listed.size(), 3U);
  ASSERT_EQ(listed.count("inner.txt"), 1U);
  EXPECT_EQ(listed.at("inner.txt").attributes, attr::kArchive);
}

TEST_F(ListingFixture, TheEmptyFolderTextListsTheRootOfTheFileSystem) {
  std::set<std::string> expected{".", ".."};
  for (const auto& entry : std::filesystem::directory_iterator("/")) {
    expected.insert(entry.path().filename().string());
  }
  std::vector<FolderItem> items;
  ASSERT_EQ(fs_->ListFolder("", ListDetail::kFolderBits, items), ListResult::kListed);
  std::set<std::string> names;
  for (const FolderItem& item : items) names.insert(item.name);
  EXPECT_EQ(names, expected);
  const auto listed = ByName(items);
  ASSERT_EQ(listed.count("."), 1U);
  EXPECT_EQ(std::optional(listed.at(".").identity), fs_->FolderIdentity("/"));
}

TEST_F(ListingFixture, AttributesOfAPathMatchTheListingAndJudgeHiddenOnTheLastName) {
  for (const ExpectedItem& want : kExpectedListing) {
    SCOPED_TRACE(want.name);
    EXPECT_EQ(fs_->Attributes(T(want.name)), std::optional(want.attributes));
  }
  struct Case {
    const char* rel;
    std::optional<std::uint32_t> want;
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"plain.txt/x", std::nullopt},
      {"sub/inner.txt", 32U},
      {"link_dir/inner.txt", 32U},
      {".link_dir_hidden/inner.txt", 32U},  // a hidden folder on the way hides nothing
      {"sub/..", 16U},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(fs_->Attributes(T(c.rel)), c.want);
  }
}

TEST_F(ListingFixture, FolderIdentityFollowsLinksAndIsOnlyForFolders) {
  const auto sub = fs_->FolderIdentity(T("sub"));
  ASSERT_TRUE(sub.has_value());
  EXPECT_EQ(fs_->FolderIdentity(T("link_dir")), sub);
  EXPECT_EQ(fs_->FolderIdentity(T("rofolder/..")), fs_->FolderIdentity(tree_.Path("t")));
  EXPECT_NE(fs_->FolderIdentity(T("rofolder")), sub);
  for (const char* rel : {"plain.txt", "link_file", "dangling", "missing", "loop"}) {
    SCOPED_TRACE(rel);
    EXPECT_EQ(fs_->FolderIdentity(T(rel)), std::nullopt);
  }
}

TEST_F(ListingFixture, CanonicalPathResolvesLinksDotsAndDoubleDots) {
  const auto root = fs_->CanonicalPath(tree_.root());
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->front(), '/');
  EXPECT_NE(root->back(), '/');
  EXPECT_EQ(fs_->CanonicalPath(T("link_dir")), *root + "/t/sub");
  EXPECT_EQ(fs_->CanonicalPath(T("rofolder/../link_dir/./inner.txt")), *root + "/t/sub/inner.txt");
  EXPECT_EQ(fs_->CanonicalPath(T("link_file")), *root + "/t/plain.txt");
  EXPECT_EQ(fs_->CanonicalPath(T("missing")), std::nullopt);
  EXPECT_EQ(fs_->CanonicalPath(T("dangling")), std::nullopt);
}

TEST_F(ListingFixture, FileExistsHoldsForExistingNonFoldersWithLinksJudgedByTheirTarget) {
  struct Case {
    const char* rel;
    bool want;
  };
  const Case cases[] = {
      {"plain.txt", true}, {"readonly.txt", true}, {".hidden", true},
      {"link_file", true}, {"sub", false},         {"rofolder", false},
      {"link_dir", false}, {"dangling", false},    {"loop", false},
      {"missing", false},  {"plain.txt/x", false}, {"link_dir/inner.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(fs_->FileExists(T(c.rel)), c.want);
  }
}

TEST(CreateFolder, MakesOneFolderUnderAnExistingParent) {
  TempTree tree;
  const auto fs = CreateNativeFileSystem();
  EXPECT_EQ(fs->CreateFolder(tree.Path("new")), FileOutcome::kDone);
  EXPECT_EQ(fs->Attributes(tree.Path("new")), std::optional(attr::kFolder));
}

// A name longer than the file system allows is a refusal by name, as ":" is
// on FAT: the one such refusal that every Linux file system gives.
const std::string kTooLongName(300, 'n');

TEST(CreateFolder, NameTheFileSystemCannotHoldIsRefusedWithoutAnError) {
  TempTree tree;
  tree.Folder("deep");
  const auto fs = CreateNativeFileSystem();
  for (const std::string& path : {tree.Path(kTooLongName), tree.Path("deep/") + kTooLongName}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(fs->CreateFolder(path), FileOutcome::kNameRefused);
  }
  EXPECT_EQ(tree.List(), std::vector<std::string>{"deep/"});
}

TEST(CreateFolder, FailsWithTheCodeAndMessageOfTheCause) {
  TempTree tree;
  tree.File("file");
  tree.Folder("folder");
  tree.Link("dangling", "nowhere");
  const auto fs = CreateNativeFileSystem();
  struct Case {
    const char* rel;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"missing/new", 3, "The system cannot find the path specified"},
      {"missing/deeper/new", 3, "The system cannot find the path specified"},
      {"file/new", 3, "The system cannot find the path specified"},
      {"file", 183, "I/O error 183"},
      {"folder", 183, "I/O error 183"},
      {"dangling", 183, "I/O error 183"},
  };
  for (const Case& c : cases) {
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
  EXPECT_EQ(tree.List(), (std::vector<std::string>{"dangling", "file", "folder/"}));
}

TEST(DeleteFile, DeletesFilesAndLinksButNeverReadOnlyFilesFoldersOrLinkTargets) {
  struct Case {
    const char* rel;
    bool want;
    std::vector<std::string> left;  // what the tree holds afterwards
  };
  const std::vector<std::string> all{"dangling",  "dir/",      "dir/inner.txt",
                                     "link_dir",  "link_file", "link_ro",
                                     "plain.txt", "ro.txt",    "ro_dir/"};
  auto without = [&all](const std::string& name) {
    std::vector<std::string> left;
    for (const std::string& n : all) {
      if (n != name) left.push_back(n);
    }
    return left;
  };
  const Case cases[] = {
      {"plain.txt", true, without("plain.txt")},
      {"ro.txt", false, all},
      {"link_file", true, without("link_file")},
      {"link_ro", true, without("link_ro")},
      {"link_dir", true, without("link_dir")},
      {"dangling", true, without("dangling")},
      {"dir", false, all},
      {"ro_dir", false, all},
      {"missing", false, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    TempTree tree;
    tree.File("plain.txt", "plain");
    tree.File("ro.txt", "kept");
    SetMode(tree.Path("ro.txt"), 0444);
    tree.File("dir/inner.txt", "inner");
    tree.Folder("ro_dir");
    SetMode(tree.Path("ro_dir"), 0555);
    tree.Link("link_file", "plain.txt");
    tree.Link("link_ro", "ro.txt");
    tree.Link("link_dir", "dir");
    tree.Link("dangling", "nowhere");
    const auto fs = CreateNativeFileSystem();
    EXPECT_EQ(fs->DeleteFile(tree.Path(c.rel)), c.want);
    EXPECT_EQ(tree.List(), c.left);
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
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"empty", true, {"full/", "full/f", "link_empty", "plain", "ro_empty/"}},
      {"ro_empty", true, {"empty/", "full/", "full/f", "link_empty", "plain"}},
      {"full", false, {"empty/", "full/", "full/f", "link_empty", "plain", "ro_empty/"}},
      {"link_empty", false, {"empty/", "full/", "full/f", "link_empty", "plain", "ro_empty/"}},
      {"plain", false, {"empty/", "full/", "full/f", "link_empty", "plain", "ro_empty/"}},
      {"missing", false, {"empty/", "full/", "full/f", "link_empty", "plain", "ro_empty/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    TempTree tree;
    tree.Folder("empty");
    tree.Folder("ro_empty");
    SetMode(tree.Path("ro_empty"), 0555);
    tree.File("full/f");
    tree.File("plain");
    tree.Link("link_empty", "empty");
    const auto fs = CreateNativeFileSystem();
    EXPECT_EQ(fs->RemoveFolder(tree.Path(c.rel)), c.want);
    EXPECT_EQ(tree.List(), c.left);
  }
}

TEST(SetAttributes, ReadOnlyClearsTheOwnerWriteBitAndEverythingElseGivesItBack) {
  struct Case {
    const char* what;
    bool folder;
    mode_t before;
    std::uint32_t attributes;
    mode_t after;
  };
  const Case cases[] = {
      {"archive on a read-only file", false, 0444, 32, 0644},
      {"archive on a writable file", false, 0644, 32, 0644},
      {"read-only on a writable file", false, 0644, 1, 0444},
      {"read-only and archive", false, 0664, 33, 0464},
      {"read-only keeps the other bits", false, 0751, 1, 0551},
      {"archive keeps the other bits", false, 0551, 32, 0751},
      {"normal (0) on a read-only file", false, 0400, 0, 0600},
      {"read-only on a folder", true, 0755, 17, 0555},
      {"folder bit on a read-only folder", true, 0555, 16, 0755},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    if (c.folder) {
      tree.Folder("item");
    } else {
      tree.File("item");
    }
    SetMode(tree.Path("item"), c.before);
    const auto fs = CreateNativeFileSystem();
    EXPECT_TRUE(fs->SetAttributes(tree.Path("item"), c.attributes));
    EXPECT_EQ(ModeOf(tree.Path("item")), c.after);
    const std::uint32_t read_only = (c.after & S_IWUSR) == 0 ? attr::kReadOnly : 0;
    EXPECT_EQ(fs->Attributes(tree.Path("item")),
              std::optional((c.folder ? attr::kFolder : attr::kArchive) | read_only));
  }
}

TEST(SetAttributes, AResetReadOnlyFileCanBeDeleted) {
  TempTree tree;
  tree.File("ro.mp3");
  SetMode(tree.Path("ro.mp3"), 0444);
  const auto fs = CreateNativeFileSystem();
  ASSERT_FALSE(fs->DeleteFile(tree.Path("ro.mp3")));
  EXPECT_TRUE(fs->SetAttributes(tree.Path("ro.mp3"), attr::kArchive));
  EXPECT_TRUE(fs->DeleteFile(tree.Path("ro.mp3")));
  EXPECT_FALSE(tree.Exists("ro.mp3"));
}

TEST(SetAttributes, NeverChangesWhatALinkPointsTo) {
  TempTree tree;
  tree.File("writable");
  tree.File("readonly");
  SetMode(tree.Path("readonly"), 0444);
  tree.Folder("dir");
  tree.Link("to_writable", "writable");
  tree.Link("to_readonly", "readonly");
  tree.Link("to_dir", "dir");
  const mode_t writable = ModeOf(tree.Path("writable"));
  const mode_t dir = ModeOf(tree.Path("dir"));
  ASSERT_NE(writable & S_IWUSR, 0U);
  ASSERT_NE(dir & S_IWUSR, 0U);
  const auto fs = CreateNativeFileSystem();
  fs->SetAttributes(tree.Path("to_writable"), attr::kReadOnly);
  fs->SetAttributes(tree.Path("to_readonly"), attr::kArchive);
  fs->SetAttributes(tree.Path("to_dir"), attr::kReadOnly | attr::kFolder);
  EXPECT_EQ(ModeOf(tree.Path("writable")), writable);
  EXPECT_EQ(ModeOf(tree.Path("readonly")), 0444U);
  EXPECT_EQ(ModeOf(tree.Path("dir")), dir);
  EXPECT_EQ(fs->Attributes(tree.Path("to_readonly")), std::optional(attr::kLink | attr::kArchive));
  EXPECT_FALSE(fs->SetAttributes(tree.Path("missing"), attr::kArchive));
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

struct Timestamp {
  std::int64_t sec;
  long nsec;
};

void SetModificationTime(const std::string& path, Timestamp t) {
  const timespec times[2] = {{t.sec, t.nsec}, {t.sec, t.nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

Timestamp ModificationTime(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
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
    tree.File("src/track.mp3", c.content);
    SetModificationTime(tree.Path("src/track.mp3"), {1500000000, 123456789});
    tree.Folder("dst");
    if (c.old_target) tree.File("dst/track.mp3", *c.old_target);
    const auto fs = CreateNativeFileSystem();
    EXPECT_EQ(fs->CopyFile(tree.Path("src/track.mp3"), tree.Path("dst/track.mp3")),
              FileOutcome::kDone);
    EXPECT_TRUE(tree.Read("dst/track.mp3") == c.content) << "copy differs from its source";
    const Timestamp t = ModificationTime(tree.Path("dst/track.mp3"));
    EXPECT_EQ(t.sec, 1500000000);
    EXPECT_EQ(t.nsec, 123456789);
    EXPECT_TRUE(tree.Read("src/track.mp3") == c.content);
    EXPECT_EQ(tree.List("dst"), std::vector<std::string>{"dst/track.mp3"}) << "temporary left";
  }
}

TEST(CopyFile, FailsWithoutTouchingTheTargetOrLeavingATemporaryFile) {
  struct Case {
    const char* what;
    std::string from;  // relative to the tree, or absolute when it starts with "/"
    const char* to;
  };
  const Case cases[] = {
      {"read-only target", "src.mp3", "dst/ro.mp3"},
      {"target folder missing", "src.mp3", "dst/missing/new.mp3"},
      {"target is a folder", "src.mp3", "dst/folder"},
      {"source missing", "missing.mp3", "dst/old.mp3"},
      {"source is a folder", "srcdir", "dst/old.mp3"},
      {"source is a dangling link", "dangling", "dst/old.mp3"},
      // Opens, but its first read fails: the copy is abandoned half-way.
      {"source unreadable after opening", "/proc/self/mem", "dst/old.mp3"},
  };
  const std::vector<std::string> dst_before{"dst/folder/", "dst/old.mp3", "dst/ro.mp3"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.File("src.mp3", "new content");
    tree.Folder("srcdir");
    tree.Link("dangling", "nowhere");
    tree.File("dst/ro.mp3", "read-only");
    SetMode(tree.Path("dst/ro.mp3"), 0444);
    tree.File("dst/old.mp3", "old");
    tree.Folder("dst/folder");
    const auto fs = CreateNativeFileSystem();
    const std::string from = c.from.front() == '/' ? c.from : tree.Path(c.from);
    EXPECT_EQ(fs->CopyFile(from, tree.Path(c.to)), FileOutcome::kFailed);
    EXPECT_EQ(tree.List("dst"), dst_before);
    EXPECT_EQ(tree.Read("dst/ro.mp3"), "read-only");
    EXPECT_EQ(ModeOf(tree.Path("dst/ro.mp3")), 0444);
    EXPECT_EQ(tree.Read("dst/old.mp3"), "old");
  }
}

TEST(CopyFile, KeepsThePermissionBitsAndLeavesNoReadOnlyTemporaryFile) {
  const mode_t modes[] = {0644, 0600, 0755, 0640, 0666, 0777, 0444, 0400, 0555};
  for (const mode_t mode : modes) {
    SCOPED_TRACE(mode);
    TempTree tree;
    tree.File("src.mp3", "content");
    SetMode(tree.Path("src.mp3"), mode);
    tree.Folder("dst");
    const auto fs = CreateNativeFileSystem();
    ASSERT_EQ(fs->CopyFile(tree.Path("src.mp3"), tree.Path("dst/a.mp3")), FileOutcome::kDone);
    EXPECT_EQ(ModeOf(tree.Path("dst/a.mp3")), mode);
    EXPECT_EQ(tree.Read("dst/a.mp3"), "content");
    EXPECT_EQ(tree.List("dst"), std::vector<std::string>{"dst/a.mp3"});
  }
}

// Fails the test process instead of letting it hang when a call blocks.
class Deadline {
 public:
  explicit Deadline(unsigned seconds) { ::alarm(seconds); }
  ~Deadline() { ::alarm(0); }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
};

TEST(CopyFile, EntryThatIsNoRegularFileFailsAtOnce) {
  TempTree tree;
  tree.Folder("src");
  tree.Folder("dst");
  ASSERT_EQ(::mkfifo(tree.Path("src/fifo.mp3").c_str(), 0644), 0);
  // A socket bound to a name in the tree.
  const std::string socket_path = tree.Path("src/socket.mp3");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  tree.Link("src/zero.mp3", "/dev/zero");  // a device that never ends
  const auto fs = CreateNativeFileSystem();
  for (const char* name : {"fifo.mp3", "socket.mp3", "zero.mp3"}) {
    SCOPED_TRACE(name);
    const Deadline deadline(20);
    EXPECT_EQ(fs->CopyFile(tree.Path("src/") + name, tree.Path("dst/") + name),
              FileOutcome::kFailed);
    EXPECT_TRUE(tree.List("dst").empty());
  }
  ::close(sock);
}

TEST(ReplaceFile, PutsTheFinishedFileInPlaceOrChangesNothing) {
  struct Case {
    const char* what;
    const char* from;  // below "d/"; "" for none
    const char* to;
    bool ok;
    std::vector<std::string> after;  // the listing of "d"
  };
  const Case cases[] = {
      {"new name", "part.tmp", "new.mp3", true, {"d/new.mp3"}},
      {"over a file", "part.tmp", "old.mp3", true, {"d/old.mp3"}},
      {"over a link: the link goes, not its target", "part.tmp", "link.mp3", true, {"d/link.mp3"}},
      {"over a read-only file", "part.tmp", "ro.mp3", false, {"d/part.tmp", "d/ro.mp3"}},
      {"over a folder", "part.tmp", "folder.mp3", false, {"d/folder.mp3/", "d/part.tmp"}},
      {"empty file", "empty.tmp", "new.mp3", false, {"d/empty.tmp"}},
      {"no file", "missing.tmp", "old.mp3", false, {"d/old.mp3"}},
      {"a FIFO", "fifo.tmp", "new.mp3", false, {"d/fifo.tmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.File("target of link", "elsewhere");
    tree.Folder("d");
    const std::string from = c.from;
    if (from == "part.tmp") tree.File("d/part.tmp", "finished");
    if (from == "empty.tmp") tree.File("d/empty.tmp", "");
    if (from == "fifo.tmp") {
      ASSERT_EQ(::mkfifo(tree.Path("d/fifo.tmp").c_str(), 0644), 0);
    }
    const std::string to = c.to;
    if (to == "old.mp3") tree.File("d/old.mp3", "old");
    if (to == "ro.mp3") {
      tree.File("d/ro.mp3", "read-only");
      SetMode(tree.Path("d/ro.mp3"), 0444);
    }
    if (to == "folder.mp3") tree.Folder("d/folder.mp3");
    if (to == "link.mp3") tree.Link("d/link.mp3", tree.Path("target of link"));
    const auto fs = CreateNativeFileSystem();
    const Deadline deadline(20);

    EXPECT_EQ(fs->ReplaceFile(tree.Path("d/") + c.from, tree.Path("d/") + c.to),
              c.ok ? FileOutcome::kDone : FileOutcome::kFailed);

    EXPECT_EQ(tree.List("d"), c.after);
    if (c.ok) {
      EXPECT_EQ(tree.Read("d/" + to), "finished");
    } else if (to == "ro.mp3" || to == "old.mp3") {
      EXPECT_EQ(tree.Read("d/" + to), to == "ro.mp3" ? "read-only" : "old");
    }
    EXPECT_EQ(tree.Read("target of link"), "elsewhere");
  }
}

// The temporary name is fine; the final name is not. The refusal is told
// apart from other failures, and nothing is left behind.
TEST(CopyAndReplace, NameTheFileSystemCannotHoldIsRefusedAndLeavesNothing) {
  TempTree tree;
  tree.File("src.mp3", "track");
  tree.File("d/part.tmp", "finished");
  const auto fs = CreateNativeFileSystem();
  EXPECT_EQ(fs->CopyFile(tree.Path("src.mp3"), tree.Path("d/") + kTooLongName),
            FileOutcome::kNameRefused);
  EXPECT_EQ(tree.List("d"), std::vector<std::string>{"d/part.tmp"});
  EXPECT_EQ(fs->ReplaceFile(tree.Path("d/part.tmp"), tree.Path("d/") + kTooLongName),
            FileOutcome::kNameRefused);
  EXPECT_EQ(tree.List("d"), std::vector<std::string>{"d/part.tmp"}) << "the caller's to delete";
  EXPECT_EQ(tree.Read("d/part.tmp"), "finished");
}

TEST(TemporarySibling, NamesADistinctHiddenTmpFileInTheSameFolder) {
  const std::string a = TemporarySibling("/music/Artist/01 Song.mp3");
  const std::string b = TemporarySibling("/music/Artist/01 Song.mp3");
  const std::string c = TemporarySibling("01 Song.mp3");
  for (const std::string& t : {a, b}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(t.rfind("/music/Artist/.korvane-", 0), 0U);
    EXPECT_EQ(t.find('/', 14), std::string::npos);
    EXPECT_EQ(t.substr(t.size() - 4), ".tmp");
  }
  EXPECT_NE(a, b);
  EXPECT_EQ(c.rfind(".korvane-", 0), 0U) << c;
  EXPECT_EQ(c.find('/'), std::string::npos) << c;
}

}  // namespace
}  // namespace korvane
