// The POSIX file services where they emulate Windows from POSIX modes and
// links: the read-only rule from the owner write bit, and links whose target
// no attribute change may touch. The contract of both systems is in
// file_system_test.cpp.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::TempTree;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

void SetMode(const std::string& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0); }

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

}  // namespace
}  // namespace korvane
