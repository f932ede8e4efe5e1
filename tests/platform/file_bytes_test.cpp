// Whole files as bytes: a read gives every byte back, and a new file is made
// only where nothing stands, with its bytes and the time of another file.
// One suite for both systems; FIFOs and links are in
// file_bytes_posix_test.cpp (Wine makes no links).
#include "platform/file_bytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "tests/platform/by_system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::FileTime;
using testing::ModificationTime;
using testing::Native;
using testing::SetModificationTime;
using testing::TempTree;

std::string EveryByte() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes + "\r\n\n\r" + std::string(200'000, 'x');  // longer than one read
}

TEST(FileBytesTest, ReadGivesEveryByteOrNothing) {
  TempTree tree;
  tree.File("list.m3u", EveryByte());
  tree.File("empty.m3u", "");
  tree.Folder("folder.m3u");
  const auto files = CreateNativeFileBytes();
  EXPECT_EQ(files->Read(tree.Path("list.m3u")), EveryByte());
  EXPECT_EQ(files->Read(tree.Path("empty.m3u")), "");
  EXPECT_EQ(files->Read(tree.Path("folder.m3u")), std::nullopt);
  EXPECT_EQ(files->Read(tree.Path("missing.m3u")), std::nullopt);
  EXPECT_EQ(files->Read(tree.Path(Native("missing/list.m3u"))), std::nullopt);
}

TEST(FileBytesTest, CreateMakesANewFileWithTheTimeOfAnother) {
  TempTree tree;
  tree.File("source.m3u", "source");
  // Ten years back, in whole seconds (std::filesystem sets no finer step on
  // Windows).
  const FileTime when = std::chrono::floor<std::chrono::seconds>(
      ModificationTime(tree.Path("source.m3u")) - std::chrono::hours(24 * 3650));
  SetModificationTime(tree.Path("source.m3u"), when);
  const auto files = CreateNativeFileBytes();

  EXPECT_EQ(files->Create(tree.Path("new.m3u"), EveryByte(), tree.Path("source.m3u")),
            FileOutcome::kDone);
  EXPECT_EQ(tree.Read("new.m3u"), EveryByte());
  EXPECT_EQ(ModificationTime(tree.Path("new.m3u")), when);

  EXPECT_EQ(files->Create(tree.Path("empty.m3u"), "", tree.Path("source.m3u")), FileOutcome::kDone);
  EXPECT_EQ(tree.Read("empty.m3u"), "");

  // A time that cannot be read leaves the file with its own.
  EXPECT_EQ(files->Create(tree.Path("untimed.m3u"), "x", tree.Path("missing.m3u")),
            FileOutcome::kDone);
  EXPECT_EQ(tree.Read("untimed.m3u"), "x");
  EXPECT_GT(ModificationTime(tree.Path("untimed.m3u")), when);
}

TEST(FileBytesTest, CreateNeverWritesWhereSomethingStands) {
  TempTree tree;
  tree.File("old.m3u", "old");
  tree.Folder("folder.m3u");
  const auto files = CreateNativeFileBytes();
  EXPECT_EQ(files->Create(tree.Path("old.m3u"), "new", tree.Path("old.m3u")), FileOutcome::kFailed);
  EXPECT_EQ(tree.Read("old.m3u"), "old");
  EXPECT_EQ(files->Create(tree.Path("folder.m3u"), "new", tree.Path("old.m3u")),
            FileOutcome::kFailed);
  EXPECT_EQ(files->Create(tree.Path(Native("missing/new.m3u")), "new", tree.Path("old.m3u")),
            FileOutcome::kFailed);
  EXPECT_FALSE(tree.Exists("missing"));
}

}  // namespace
}  // namespace korvane
