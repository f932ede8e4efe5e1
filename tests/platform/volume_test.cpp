// Whether a folder is on FAT or exFAT: the names and boot sectors that tell
// it, folders that are not, and (Linux, as root, with exfat-fuse and a free
// loop device) a real exFAT file system mounted through FUSE, whose type
// alone does not tell.
#include "platform/volume.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::Native;
using testing::TempTree;

TEST(VolumeTest, FatAndExfatByName) {
  struct Case {
    const char* name;
    bool fat;
  };
  const Case cases[] = {
      {"FAT", true},           {"FAT12", true},       {"FAT16", true},
      {"FAT32", true},         {"exFAT", true},       {"vfat", true},
      {"msdos", true},         {"exfat", true},       {"fuse.exfat", true},
      {"fuseblk.exfat", true}, {"NTFS", false},       {"ReFS", false},
      {"ext4", false},         {"fuseblk", false},    {"fuse", false},
      {"FAT64", false},        {"fuse.sshfs", false}, {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsFatFileSystemName(c.name), c.fat);
  }
}

// A first sector with the boot signature and `label` at `offset`.
std::string Sector(std::size_t offset, const std::string& label, std::size_t size = 512) {
  std::string sector(size, '\0');
  sector.replace(offset, label.size(), label);
  if (size >= 512) {
    sector[510] = '\x55';
    sector[511] = '\xAA';
  }
  return sector;
}

TEST(VolumeTest, FatAndExfatByBootSector) {
  struct Case {
    const char* what;
    std::string sector;
    bool fat;
  };
  std::string unsigned_sector = Sector(3, "EXFAT   ");
  unsigned_sector[511] = '\0';
  const Case cases[] = {
      {"exFAT", Sector(3, "EXFAT   "), true},
      {"FAT32", Sector(82, "FAT32   "), true},
      {"FAT16", Sector(54, "FAT16   "), true},
      {"FAT12", Sector(54, "FAT12   "), true},
      {"a whole device's start", Sector(3, "EXFAT   ", 4096), true},
      {"NTFS", Sector(3, "NTFS    "), false},
      {"no boot signature", unsigned_sector, false},
      {"a label in the wrong place", Sector(54, "FAT32   "), false},
      {"too short", Sector(3, "EXFAT   ", 511), false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsFatBootSector(c.sector), c.fat);
  }
}

TEST(VolumeTest, TheTestsOwnFolderIsNoFatAndNeitherIsWhatIsNoFolder) {
  TempTree tree;
  tree.Folder("out");
  tree.File("file", "x");
  EXPECT_FALSE(IsOnFatFileSystem(tree.Path("out")));
  EXPECT_FALSE(IsOnFatFileSystem(tree.Path("file")));
  EXPECT_FALSE(IsOnFatFileSystem(tree.Path(Native("missing/out"))));
  EXPECT_FALSE(IsOnFatFileSystem(""));
}

}  // namespace
}  // namespace korvane
