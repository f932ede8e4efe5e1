// The POSIX whole-file services where entries are no plain file: a FIFO is
// never opened for reading (it would wait for a writer), and a link in the
// place of a new file is never written through; and a full disk.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/file_bytes.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::TempTree;

TEST(FileBytesPosixTest, AFifoIsNotReadAndALinkIsNotWrittenThrough) {
  TempTree tree;
  ASSERT_EQ(::mkfifo(tree.Path("fifo.m3u").c_str(), 0644), 0);
  tree.File("target.m3u", "target");
  tree.Link("link.m3u", "target.m3u");
  tree.Link("dangling.m3u", "nothing.m3u");
  const auto files = CreateNativeFileBytes();
  EXPECT_EQ(files->Read(tree.Path("fifo.m3u")), std::nullopt);
  EXPECT_EQ(files->Read(tree.Path("link.m3u")), "target");
  EXPECT_EQ(files->Create(tree.Path("link.m3u"), "new", tree.Path("target.m3u")),
            FileOutcome::kFailed);
  EXPECT_EQ(files->Create(tree.Path("dangling.m3u"), "new", tree.Path("target.m3u")),
            FileOutcome::kFailed);
  EXPECT_EQ(tree.Read("target.m3u"), "target");
  EXPECT_FALSE(tree.Exists("nothing.m3u"));
}

TEST(FileBytesPosixTest, AFullDiskIsToldAsSuchAndLeavesNoFile) {
  TempTree tree;
  const testing::SmallDisk disk(tree.Path("stick"), 64);
  if (!disk.missing().empty()) GTEST_SKIP() << disk.missing();
  tree.File("source.m3u", "x");
  disk.Fill();
  const auto files = CreateNativeFileBytes();
  EXPECT_EQ(
      files->Create(tree.Path("stick/list.m3u"), std::string(16384, 'x'), tree.Path("source.m3u")),
      FileOutcome::kDiskFull);
  EXPECT_FALSE(tree.Exists("stick/list.m3u"));
}

}  // namespace
}  // namespace korvane
