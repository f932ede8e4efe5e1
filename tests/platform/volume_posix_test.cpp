// A real exFAT file system mounted through FUSE (exfat-fuse on a loop
// device, the way many sticks are mounted on Linux): statfs says only
// "FUSE" and the mount table "fuseblk", as for NTFS, so the first sector of
// the device tells. Needs root, exfat-fuse, exfatprogs, a loop device and
// /dev/fuse; skipped without them.
#include <gtest/gtest.h>

#include <string>

#include "platform/volume.h"
#include "tests/support/exfat_stick.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::TempTree;

TEST(VolumePosixTest, ExfatThroughFuseIsFat) {
  TempTree tree;
  const testing::ExfatStick stick(tree.Path("stick.img"), tree.Path("stick"));
  if (!stick.missing().empty()) GTEST_SKIP() << stick.missing();
  ASSERT_TRUE(testing::ShellCommand("mkdir '" + stick.dir() + "/Music'"));
  EXPECT_TRUE(IsOnFatFileSystem(stick.dir()));
  EXPECT_TRUE(IsOnFatFileSystem(stick.dir() + "/Music"));
  EXPECT_FALSE(IsOnFatFileSystem(tree.root())) << "the folder that holds the mount point";
}

}  // namespace
}  // namespace korvane
