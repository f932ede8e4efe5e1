// The POSIX file services where they emulate Windows from POSIX modes and
// links: the read-only rule from the owner write bit, links whose target no
// attribute change may touch, permission bits kept by a copy, and entries
// that are no regular file (FIFOs, sockets, devices), which no copy or
// rename may open or wait on; times to the nanosecond; and a full disk, as
// a tmpfs of the test's own gives one. The contract of both systems is in
// file_system_test.cpp.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::TempTree;

// lstat reads a link's own mode, never its target's. The mask drops the file type and keeps the
// permission bits with setuid, setgid and sticky. A path that cannot be read gives 0, the same as
// an item with no permission bits.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// The assertion ends only this helper, so after a failed chmod the calling test is marked failed
// but still runs on. chmod follows links and ignores the umask.
void SetMode(const std::string& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0); }

TEST(SetAttributes, ReadOnlyClearsTheOwnerWriteBitAndEverythingElseGivesItBack) {
  struct Case {
    const char* what;
    bool folder;
    mode_t before;
    std::uint32_t attributes;
    mode_t after;
  };
  // Attribute words are sums: 1 is read-only, 16 folder, 32 archive, so 33 asks for read-only and
  // archive. Only the owner's write bit 0200 may move: 0664 with 33 becomes 0464, where the group
  // can still write, and 0400 with 0 becomes 0600.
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
    // The word expected back follows from the mode alone, not from the word that was set: 0464 on
    // a file gives 32 + 1 = 33, 0555 on a folder 16 + 1 = 17.
    const std::uint32_t read_only = (c.after & S_IWUSR) == 0 ? attr::kReadOnly : 0;
    EXPECT_EQ(fs->Attributes(tree.Path("item")),
              std::optional((c.folder ? attr::kFolder : attr::kArchive) | read_only));
  }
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
  // The modes of new items depend on the umask, so they are recorded here rather than written as
  // constants. The owner write bit must be set in both, or a read-only request that went through
  // the link would change nothing and pass unseen.
  const mode_t writable = ModeOf(tree.Path("writable"));
  const mode_t dir = ModeOf(tree.Path("dir"));
  ASSERT_NE(writable & S_IWUSR, 0U);
  ASSERT_NE(dir & S_IWUSR, 0U);
  const auto fs = CreateNativeFileSystem();
  // What these three calls return is left open; the test holds only that the targets keep their
  // modes.
  fs->SetAttributes(tree.Path("to_writable"), attr::kReadOnly);
  fs->SetAttributes(tree.Path("to_readonly"), attr::kArchive);
  fs->SetAttributes(tree.Path("to_dir"), attr::kReadOnly | attr::kFolder);
  EXPECT_EQ(ModeOf(tree.Path("writable")), writable);
  EXPECT_EQ(ModeOf(tree.Path("readonly")), 0444U);
  EXPECT_EQ(ModeOf(tree.Path("dir")), dir);
  // The target has mode 0444, yet the link's word lacks the read-only bit.
  EXPECT_EQ(fs->Attributes(tree.Path("to_readonly")), std::optional(attr::kLink | attr::kArchive));
  EXPECT_FALSE(fs->SetAttributes(tree.Path("missing"), attr::kArchive));
}

TEST(ListFolder, EntriesThatAreNoRegularFileAreDevicesAndLinksAreJudgedByTheirTarget) {
  TempTree tree;
  tree.Folder("t");
  ASSERT_EQ(::mkfifo(tree.Path("t/fifo").c_str(), 0644), 0);
  tree.Link("t/link_null", "/dev/null");
  const auto fs = CreateNativeFileSystem();
  std::vector<FolderItem> items;
  ASSERT_EQ(fs->ListFolder(tree.Path("t"), items), ListResult::kListed);
  std::vector<std::pair<std::string, std::uint32_t>> got;
  for (const FolderItem& item : items) got.emplace_back(item.name, item.attributes);
  // A folder is enumerated in no fixed order, so the pairs are sorted by name before the
  // comparison. In the expected words 96 is 64 (device) + 32 (archive), and 1120 adds 1024 for the
  // link.
  std::sort(got.begin(), got.end());
  // No regular file: a reader could wait for ever.
  const std::vector<std::pair<std::string, std::uint32_t>> want = {
      {".", 16}, {"..", 16}, {"fifo", 96}, {"link_null", 1120}};
  EXPECT_EQ(got, want);
}

TEST(CopyFile, KeepsThePermissionBitsAndLeavesNoReadOnlyTemporaryFile) {
  // 0666 and 0777 catch a copy that only passes the mode to open, since a umask of 022 would leave
  // 0644 and 0755. 0444, 0400 and 0555 have no owner write bit, the case in which a leftover
  // temporary file would be read-only.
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
    // The whole listing is compared, so a temporary file left beside the copy fails the test.
    EXPECT_EQ(tree.List("dst"), std::vector<std::string>{"dst/a.mp3"});
  }
}

// Fails the test process instead of letting it hang when a call blocks.
class Deadline {
 public:
  // When the time runs out, SIGALRM's default action ends the process. A process has a single
  // alarm, so guards must not overlap: a second one would replace the first one's time, and its
  // end would cancel both.
  explicit Deadline(unsigned seconds) { ::alarm(seconds); }
  ~Deadline() { ::alarm(0); }
  // A copy's destructor would cancel the alarm while the first guard still counts on it.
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
  // sun_path is a small fixed array, and string::copy writes no terminating zero. The strict
  // comparison leaves one byte of the zeroed address for it; a very long temporary folder fails
  // here instead of overrunning the array.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  tree.Link("src/zero.mp3", "/dev/zero");  // a device that never ends
  const auto fs = CreateNativeFileSystem();
  for (const char* name : {"fifo.mp3", "socket.mp3", "zero.mp3"}) {
    SCOPED_TRACE(name);
    // Made anew in each round, so every entry gets its own 20 seconds.
    const Deadline deadline(20);
    EXPECT_EQ(fs->CopyFile(tree.Path("src/") + name, tree.Path("dst/") + name),
              FileOutcome::kFailed);
    EXPECT_TRUE(tree.List("dst").empty());
  }
  ::close(sock);
}

TEST(ReplaceFile, ALinkIsReplacedItselfAndAFifoIsRefused) {
  struct Case {
    const char* what;
    const char* from;  // below "d/"
    const char* to;
    bool ok;
    std::vector<std::string> after;  // the listing of "d"
  };
  const Case cases[] = {
      {"over a link: the link goes, not its target", "part.tmp", "link.mp3", true, {"d/link.mp3"}},
      {"a FIFO", "fifo.tmp", "new.mp3", false, {"d/fifo.tmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.File("target of link", "elsewhere");
    tree.Folder("d");
    const std::string from = c.from;
    if (from == "part.tmp") tree.File("d/part.tmp", "finished");
    if (from == "fifo.tmp") {
      ASSERT_EQ(::mkfifo(tree.Path("d/fifo.tmp").c_str(), 0644), 0);
    }
    const std::string to = c.to;
    // The target lies outside "d", so the listing of "d" shows the replaced name alone.
    if (to == "link.mp3") tree.Link("d/link.mp3", tree.Path("target of link"));
    const auto fs = CreateNativeFileSystem();
    const Deadline deadline(20);

    EXPECT_EQ(fs->ReplaceFile(tree.Path("d/") + c.from, tree.Path("d/") + c.to),
              c.ok ? FileOutcome::kDone : FileOutcome::kFailed);

    EXPECT_EQ(tree.List("d"), c.after);
    if (c.ok) {
      EXPECT_EQ(tree.Read("d/" + to), "finished");
    }
    // Reading d/link.mp3 would give "finished" even if the bytes had been written through the
    // link; only the untouched target proves that the link itself was replaced.
    EXPECT_EQ(tree.Read("target of link"), "elsewhere");
  }
}

TEST(Stat, FollowsALinkAndKeepsNanosecondsAndGivesNothingForAFifo) {
  TempTree tree;
  tree.File("d/track.mp3", "twelve bytes");
  // A time with nanoseconds, set with the system call itself.
  const std::array<timespec, 2> times{timespec{0, UTIME_OMIT},
                                      timespec{1'500'000'000, 123'456'789}};
  // The first timespec is the access time, left alone by UTIME_OMIT; the second is the
  // modification time.
  ASSERT_EQ(::utimensat(AT_FDCWD, tree.Path("d/track.mp3").c_str(), times.data(), 0), 0);
  tree.Link("d/link.mp3", "track.mp3");
  tree.Link("d/dangling.mp3", "missing.mp3");
  ASSERT_EQ(::mkfifo(tree.Path("d/fifo.mp3").c_str(), 0644), 0);
  const auto fs = CreateNativeFileSystem();
  // 12 is the length of "twelve bytes". The link's own size would be 9, the length of "track.mp3",
  // so an equal result through the link shows that it was followed.
  const FileStat expected{12, FileTime(std::chrono::nanoseconds(1'500'000'000'123'456'789))};
  EXPECT_EQ(fs->Stat(tree.Path("d/track.mp3")), std::optional(expected));
  EXPECT_EQ(fs->Stat(tree.Path("d/link.mp3")), std::optional(expected));
  EXPECT_EQ(fs->Stat(tree.Path("d/dangling.mp3")), std::nullopt);
  EXPECT_EQ(fs->Stat(tree.Path("d/fifo.mp3")), std::nullopt);
  EXPECT_FALSE(fs->SetModificationTime(tree.Path("d/fifo.mp3"), expected.modified));
}

TEST(CopyToTemporary, KeepsThePermissionBitsButNeverMakesAReadOnlyFile) {
  // Each pair is the source's mode and the mode of its temporary copy, which gains 0200 where the
  // owner could not write: 0444 becomes 0644.
  const std::pair<mode_t, mode_t> modes[] = {
      {0640, 0640}, {0755, 0755}, {0444, 0644}, {0400, 0600}};
  for (const auto& [mode, copied] : modes) {
    SCOPED_TRACE(mode);
    TempTree tree;
    tree.File("a.mp3", "content");
    SetMode(tree.Path("a.mp3"), mode);
    const auto fs = CreateNativeFileSystem();
    const std::unique_ptr<HeldFile> copy = fs->CopyToTemporary(tree.Path("a.mp3"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ModeOf(copy->path()), copied);
    EXPECT_EQ(testing::ReadFile(copy->path()), "content");
  }
}

TEST(CopyToTemporary, EntryThatIsNoRegularFileFailsAtOnce) {
  TempTree tree;
  tree.Folder("src");
  ASSERT_EQ(::mkfifo(tree.Path("src/fifo.mp3").c_str(), 0644), 0);
  tree.Link("src/zero.mp3", "/dev/zero");
  const auto fs = CreateNativeFileSystem();
  for (const char* name : {"fifo.mp3", "zero.mp3"}) {
    SCOPED_TRACE(name);
    const Deadline deadline(20);
    EXPECT_EQ(fs->CopyToTemporary(tree.Path("src/") + name), nullptr);
    // The temporary file is made beside its source, so "src" is the folder to check for leftovers.
    EXPECT_EQ(tree.List("src"), (std::vector<std::string>{"src/fifo.mp3", "src/zero.mp3"}));
  }
}

TEST(FullDisk, CopyAndHeldFileTellThatTheDiskHasNoRoom) {
  TempTree tree;
  const testing::SmallDisk disk(tree.Path("stick"), 256);
  if (!disk.missing().empty()) GTEST_SKIP() << disk.missing();
  tree.File("big.mp3", std::string(200 * 1024, 'b'));
  tree.File("stick/old.mp3", "old");
  const auto fs = CreateNativeFileSystem();
  // Made while there is still room, so that the full disk later meets a file that is already open.
  FileSystem::HeldFileResult held = fs->CreateHeldFile(tree.Path("stick/part.mp3"));
  ASSERT_EQ(held.outcome, FileOutcome::kDone);
  disk.Fill(100 * 1024);
  // Half the copy goes in: nothing of it is left, the old file stays.
  EXPECT_EQ(fs->CopyFile(tree.Path("big.mp3"), tree.Path("stick/old.mp3")), FileOutcome::kDiskFull);
  EXPECT_EQ(tree.Read("stick/old.mp3"), "old");
  // What a tool's failed write left: the held file says why.
  EXPECT_FALSE(held.file->OutOfRoom());
  disk.Fill();
  EXPECT_TRUE(held.file->OutOfRoom());
  // Path("") is the tree's root with its separator; cutting it off leaves a name relative to the
  // tree, as List gives them. It starts with "stick/." and so sorts before the other two.
  const std::string name = held.file->path().substr(tree.Path("").size());
  EXPECT_EQ(tree.List("stick"), (std::vector<std::string>{name, "stick/filler", "stick/old.mp3"}));
}

}  // namespace
}  // namespace korvane
