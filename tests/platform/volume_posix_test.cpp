// A real exFAT file system mounted through FUSE (exfat-fuse on a loop
// device, the way many sticks are mounted on Linux): statfs says only
// "FUSE" and the mount table "fuseblk", as for NTFS, so the first sector of
// the device tells. Needs root, exfat-fuse, exfatprogs, a loop device and
// /dev/fuse; skipped without them.
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/volume.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::TempTree;

// The standard output of a shell command, and whether it ended with 0.
bool Shell(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) text += buffer.data();
  const int status = ::pclose(pipe);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (out != nullptr) *out = text;
  return status == 0;
}

// An exFAT image attached to a loop device and mounted, undone in reverse.
class ExfatMount {
 public:
  explicit ExfatMount(const TempTree& tree)
      : image_(tree.Path("stick.img")), dir_(tree.Path("stick")) {
    tree.Folder("stick");
    std::string out;
    if (!Shell("truncate -s 8M '" + image_ + "' && mkfs.exfat '" + image_ + "'", &out)) {
      problem_ = "mkfs.exfat: " + out;
    } else if (!Shell("losetup -f --show '" + image_ + "'", &device_)) {
      problem_ = "losetup: " + device_;
      device_.clear();
    } else if (!Shell("mount.exfat-fuse '" + device_ + "' '" + dir_ + "'", &out)) {
      problem_ = "mount.exfat-fuse: " + out;
    } else {
      mounted_ = true;
    }
  }
  ~ExfatMount() {
    if (mounted_) Shell("fusermount -u '" + dir_ + "' || umount '" + dir_ + "'");
    if (!device_.empty()) Shell("losetup -d '" + device_ + "'");
  }
  ExfatMount(const ExfatMount&) = delete;
  ExfatMount& operator=(const ExfatMount&) = delete;

  // Why it could not be mounted; empty when it is.
  const std::string& problem() const { return problem_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string image_;
  std::string dir_;
  std::string device_;
  std::string problem_;
  bool mounted_ = false;
};

TEST(VolumePosixTest, ExfatThroughFuseIsFat) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  if (!Shell("command -v mount.exfat-fuse && command -v mkfs.exfat && command -v losetup") ||
      ::access("/dev/fuse", R_OK | W_OK) != 0) {
    GTEST_SKIP() << "no exfat-fuse, exfatprogs or /dev/fuse";
  }
  TempTree tree;
  const ExfatMount stick(tree);
  if (!stick.problem().empty()) GTEST_SKIP() << stick.problem();
  ASSERT_TRUE(Shell("mkdir '" + stick.dir() + "/Music'"));
  EXPECT_TRUE(IsOnFatFileSystem(stick.dir()));
  EXPECT_TRUE(IsOnFatFileSystem(stick.dir() + "/Music"));
  EXPECT_FALSE(IsOnFatFileSystem(tree.root())) << "the folder that holds the mount point";
}

}  // namespace
}  // namespace korvane
