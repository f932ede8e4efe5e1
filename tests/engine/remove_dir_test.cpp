// Recursive folder removal: what goes, in which order, what is reported.
#include "engine/remove_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "tests/support/faulty_file_system.h"
#include "tests/support/recording_display.h"
#include "tests/support/scripted_file_system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::FaultyFileSystem;
using testing::MemoryWriter;
using testing::RecordingDisplay;
using testing::TempTree;

class RemoveDirTest : public ::testing::Test {
 protected:
  void Remove(const std::string& rel) {
    std::string path = tree_.Path(rel);
    if (!path.empty() && path.back() == '/') path.pop_back();
    MyRemoveDir(fs_, display_, log_, path);
  }
  long CallIndex(const std::string& call) const {
    const auto it = std::find(fs_.calls.begin(), fs_.calls.end(), call);
    return it == fs_.calls.end() ? -1 : it - fs_.calls.begin();
  }

  TempTree tree_;
  FaultyFileSystem fs_;
  RecordingDisplay display_;
  MemoryWriter log_;
};

TEST_F(RemoveDirTest, NestedFoldersGoDepthFirstEachRightAfterItsContents) {
  tree_.File("A/a.mp3");
  tree_.File("A/B/b.mp3");
  tree_.File("A/B/C/c.mp3");
  tree_.File("A/z.mp3");
  Remove("A");
  EXPECT_FALSE(tree_.Exists("A"));
  const long c_file = CallIndex("DeleteFile " + tree_.Path("A/B/C/c.mp3"));
  const long c_dir = CallIndex("RemoveFolder " + tree_.Path("A/B/C"));
  const long b_file = CallIndex("DeleteFile " + tree_.Path("A/B/b.mp3"));
  const long b_dir = CallIndex("RemoveFolder " + tree_.Path("A/B"));
  const long a_dir = CallIndex("RemoveFolder " + tree_.Path("A"));
  ASSERT_GE(c_file, 0);
  ASSERT_GE(b_file, 0);
  EXPECT_LT(c_file, c_dir);
  EXPECT_LT(b_file, b_dir);
  EXPECT_LT(c_dir, b_dir);
  EXPECT_EQ(a_dir, static_cast<long>(fs_.calls.size()) - 1) << "A itself goes last";
  // B, with C inside it, is gone as a block: no call of A's other entries in between.
  const long b_first = std::min(c_file, b_file);
  for (long i = b_first; i <= b_dir; ++i) {
    EXPECT_NE(fs_.calls[i].find(tree_.Path("A/B")), std::string::npos) << fs_.calls[i];
  }
  EXPECT_TRUE(display_.messages.empty());
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(RemoveDirTest, ReadOnlyAndHiddenItemsLoseTheirAttributesAndGo) {
  tree_.File("Old/plain.mp3");
  tree_.File("Old/ro.mp3");
  tree_.File("Old/.hidden");
  tree_.File("Old/sub/ro_sub.mp3");
  ASSERT_EQ(::chmod(tree_.Path("Old/ro.mp3").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(tree_.Path("Old/sub/ro_sub.mp3").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(tree_.Path("Old/sub").c_str(), 0555), 0);  // a read-only folder (17)
  Remove("Old");
  EXPECT_FALSE(tree_.Exists("Old"));
  EXPECT_GE(CallIndex("SetAttributes " + tree_.Path("Old/ro.mp3") + " 32"), 0);
  EXPECT_GE(CallIndex("SetAttributes " + tree_.Path("Old/.hidden") + " 32"), 0);
  const long opened = CallIndex("SetAttributes " + tree_.Path("Old/sub") + " 16");
  EXPECT_GE(opened, 0);
  EXPECT_LT(opened, CallIndex("DeleteFile " + tree_.Path("Old/sub/ro_sub.mp3")))
      << "the read-only folder is opened up before its files go";
  EXPECT_EQ(CallIndex("SetAttributes " + tree_.Path("Old/plain.mp3") + " 32"), -1)
      << "an item whose attributes are exactly 32 is not reset";
  for (const std::string& call : fs_.calls) {
    const std::string padded = call + " ";
    EXPECT_EQ(padded.find("/. "), std::string::npos) << call;
    EXPECT_EQ(padded.find("/.. "), std::string::npos) << call;
  }
  EXPECT_TRUE(display_.messages.empty());
}

TEST_F(RemoveDirTest, AnUndeletableFileIsReportedAndTheRestGoes) {
  tree_.File("Old/a.mp3");
  tree_.File("Old/b.mp3");
  tree_.File("Old/sub/c.mp3");
  fs_.Fail("DeleteFile", "Old/a.mp3");
  std::size_t lines_when_shown = 99;
  display_.on_message = [&](const std::string&) { lines_when_shown = log_.lines.size(); };
  Remove("Old");
  const std::string text = "Could NOT delete: " + tree_.Path("Old/a.mp3");
  EXPECT_EQ(display_.messages, std::vector<std::string>{text});
  EXPECT_EQ(log_.lines, std::vector<std::string>{text});
  EXPECT_EQ(lines_when_shown, 0U) << "the line is written after the box was closed";
  EXPECT_TRUE(tree_.Exists("Old/a.mp3"));
  EXPECT_FALSE(tree_.Exists("Old/b.mp3"));
  EXPECT_FALSE(tree_.Exists("Old/sub"));
  EXPECT_TRUE(tree_.Exists("Old")) << "a folder that is not empty stays, unreported";
}

TEST_F(RemoveDirTest, MissingFolderDoesNothingAndReportsNothing) {
  Remove("never/was");
  EXPECT_TRUE(display_.messages.empty());
  EXPECT_TRUE(log_.lines.empty());
  for (const std::string& call : fs_.calls)
    EXPECT_EQ(call.rfind("DeleteFile", 0), std::string::npos);
}

TEST_F(RemoveDirTest, LinksAreRemovedAsLinksAndWhatTheyPointToStays) {
  tree_.File("elsewhere/keep.mp3");
  tree_.File("Old/x.mp3");
  tree_.Link("Old/to_elsewhere", tree_.Path("elsewhere"));
  tree_.Link("Old/file_link.mp3", tree_.Path("elsewhere/keep.mp3"));
  ASSERT_EQ(::chmod(tree_.Path("elsewhere/keep.mp3").c_str(), 0444), 0);
  Remove("Old");
  EXPECT_FALSE(tree_.Exists("Old"));
  EXPECT_TRUE(tree_.Exists("elsewhere/keep.mp3"));
  struct stat st {};
  ASSERT_EQ(::stat(tree_.Path("elsewhere/keep.mp3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444U) << "the reset applies to the link, not its target";
  EXPECT_TRUE(display_.messages.empty());
}

TEST_F(RemoveDirTest, AFolderThatIsItselfALinkLosesOnlyTheLink) {
  tree_.File("elsewhere/keep.mp3");
  tree_.File("elsewhere/deep/keep2.mp3");
  tree_.Link("Old", tree_.Path("elsewhere"));
  Remove("Old");
  EXPECT_FALSE(tree_.Exists("Old"));
  EXPECT_TRUE(tree_.Exists("elsewhere/keep.mp3"));
  EXPECT_TRUE(tree_.Exists("elsewhere/deep/keep2.mp3"));
}

TEST_F(RemoveDirTest, EmptyFolderIsRemovedSilently) {
  tree_.Folder("Empty");
  Remove("Empty");
  EXPECT_FALSE(tree_.Exists("Empty"));
  EXPECT_TRUE(display_.messages.empty());
}

}  // namespace
}  // namespace korvane
