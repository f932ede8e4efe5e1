// Recursive folder removal: what goes, in which order, what is reported.
#include "engine/remove_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/faulty_file_system.h"
#include "tests/support/scripted_file_system.h"
#include "tests/support/system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::FaultyFileSystem;
using testing::kWindows;
using testing::Native;
using testing::PerSystem;
using testing::TempTree;

// Builds a small tree on disk, removes a folder through MyRemoveDir and checks three things: what
// is left on disk, what the callback reported, and the calls recorded by fs_ with their order.
// Recorded calls are text, the operation followed by the path and, for attributes, the new value,
// so the tests look them up by exact string.
class RemoveDirTest : public ::testing::Test {
 protected:
  // A path in the tree with the system's separator.
  std::string P(const std::string& rel) const { return Native(tree_.Path(rel)); }
  // Read-only: the mode 0444 (0555 for a folder) on POSIX, the read-only
  // attribute on Windows.
  void ReadOnly(const std::string& rel, bool folder = false) {
    if (kWindows) {
      // 16 marks a folder, 32 is the archive bit of a plain file and 1 means read-only. ASSERT
      // leaves only this helper, not the test that called it. The call goes through fs_ and so is
      // recorded along with those of the removal.
      ASSERT_TRUE(fs_.SetAttributes(P(rel), folder ? 16 | 1 : 32 | 1));
      return;
    }
    namespace fs = std::filesystem;
    const fs::perms read = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // Replaces the whole mode, so the write bits go. This bypasses fs_ and leaves no recorded
    // call.
    fs::permissions(P(rel), folder ? read | exec : read);
  }

  void Remove(const std::string& rel, bool link = false) {
    std::string path = P(rel);
    // On POSIX a link's path with a separator at its end names the folder behind the link, so the
    // separator is dropped before the removal sees the path.
    if (!path.empty() && path.back() == Native("/")[0]) path.pop_back();
    // Every outcome other than kSkippedLink counts as a failure, so a test that expects silence
    // has to find not_deleted_ empty.
    MyRemoveDir(fs_, path, link, [this](const std::string& p, DeleteOutcome why) {
      (why == DeleteOutcome::kSkippedLink ? skipped_ : not_deleted_).push_back(p);
    });
  }
  long CallIndex(const std::string& call) const {
    const auto it = std::find(fs_.calls.begin(), fs_.calls.end(), call);
    // The first exact match, or -1 if there is none. As -1 is less than any index, a comparison of
    // order proves something only once the earlier call is known to exist.
    return it == fs_.calls.end() ? -1 : it - fs_.calls.begin();
  }

  TempTree tree_;
  FaultyFileSystem fs_;
  std::vector<std::string> not_deleted_;  // what the removal reported as failed
  std::vector<std::string> skipped_;      // and as links it could not delete alone
};

TEST_F(RemoveDirTest, NestedFoldersGoDepthFirstEachRightAfterItsContents) {
  tree_.File("A/a.mp3");
  tree_.File("A/B/b.mp3");
  tree_.File("A/B/C/c.mp3");
  tree_.File("A/z.mp3");
  Remove("A");
  EXPECT_FALSE(tree_.Exists("A"));
  const long c_file = CallIndex("DeleteFile " + P("A/B/C/c.mp3"));
  const long c_dir = CallIndex("RemoveFolder " + P("A/B/C"));
  const long b_file = CallIndex("DeleteFile " + P("A/B/b.mp3"));
  const long b_dir = CallIndex("RemoveFolder " + P("A/B"));
  const long a_dir = CallIndex("RemoveFolder " + P("A"));
  // With the file calls known to be there, the comparisons below also prove the folder calls: a
  // missing one would be -1 and fail. The order among entries of the same folder is left open.
  ASSERT_GE(c_file, 0);
  ASSERT_GE(b_file, 0);
  EXPECT_LT(c_file, c_dir);
  EXPECT_LT(b_file, b_dir);
  EXPECT_LT(c_dir, b_dir);
  // Compares with the last index, so no call of any kind may follow the removal of A.
  EXPECT_EQ(a_dir, static_cast<long>(fs_.calls.size()) - 1) << "A itself goes last";
  // B, with C inside it, is gone as a block: no call of A's other entries in between.
  const long b_first = std::min(c_file, b_file);
  for (long i = b_first; i <= b_dir; ++i) {
    EXPECT_NE(fs_.calls[i].find(P("A/B")), std::string::npos) << fs_.calls[i];
  }
  EXPECT_TRUE(not_deleted_.empty());
}

TEST_F(RemoveDirTest, ReadOnlyAndHiddenItemsLoseTheirAttributesAndGo) {
  tree_.File("Old/plain.mp3");
  tree_.File("Old/ro.mp3");
  tree_.File("Old/.hidden");
  tree_.File("Old/sub/ro_sub.mp3");
  ReadOnly("Old/ro.mp3");
  ReadOnly("Old/sub/ro_sub.mp3");
  // Done last, once the files inside exist: on POSIX nothing can be created in a folder without
  // write permission.
  ReadOnly("Old/sub", true);  // a read-only folder (17)
  if (kWindows) {
    // A leading dot hides a name on POSIX systems only; Windows has the bit.
    ASSERT_TRUE(fs_.SetAttributes(P("Old/.hidden"), 2 | 32));
  }
  Remove("Old");
  EXPECT_FALSE(tree_.Exists("Old"));
  // The reset writes plain 32, which clears the read-only bit and, in the next check, the hidden
  // one.
  EXPECT_GE(CallIndex("SetAttributes " + P("Old/ro.mp3") + " 32"), 0);
  EXPECT_GE(CallIndex("SetAttributes " + P("Old/.hidden") + " 32"), 0);
  // Wine keeps no read-only bit on a folder: there the folder is plain.
  if (!kWindows) {
    // A folder is reset to 16. On POSIX deleting a file needs write permission on its folder, so a
    // reset that came after the files would be too late.
    const long opened = CallIndex("SetAttributes " + P("Old/sub") + " 16");
    EXPECT_GE(opened, 0);
    EXPECT_LT(opened, CallIndex("DeleteFile " + P("Old/sub/ro_sub.mp3")))
        << "the read-only folder is opened up before its files go";
  }
  EXPECT_EQ(CallIndex("SetAttributes " + P("Old/plain.mp3") + " 32"), -1)
      << "an item whose attributes are exactly 32 is not reset";
  for (const std::string& call : fs_.calls) {
    // The added space lets one search find "." or ".." both at the end of a call and before an
    // attribute value, while a name such as ".hidden" does not match. Following either entry would
    // lead the removal back into the folder or up out of it.
    const std::string padded = call + " ";
    EXPECT_EQ(padded.find(Native("/. ")), std::string::npos) << call;
    EXPECT_EQ(padded.find(Native("/.. ")), std::string::npos) << call;
  }
  EXPECT_TRUE(not_deleted_.empty());
}

TEST_F(RemoveDirTest, AnUndeletableFileIsReportedAndTheRestGoes) {
  tree_.File("Old/a.mp3");
  tree_.File("Old/b.mp3");
  tree_.File("Old/sub/c.mp3");
  // Makes this one deletion fail; the entries beside it and the subfolder must still be dealt
  // with.
  fs_.Fail("DeleteFile", "Old/a.mp3");
  Remove("Old");
  // Exactly one report: Old cannot go while a.mp3 is in it, but that follows from the first
  // failure and is not reported again.
  EXPECT_EQ(not_deleted_, std::vector<std::string>{P("Old/a.mp3")});
  EXPECT_TRUE(tree_.Exists("Old/a.mp3"));
  EXPECT_FALSE(tree_.Exists("Old/b.mp3"));
  EXPECT_FALSE(tree_.Exists("Old/sub"));
  EXPECT_TRUE(tree_.Exists("Old")) << "a folder that is not empty stays, unreported";
}

TEST_F(RemoveDirTest, ALinkThatGoesOnlyWithItsTargetIsReportedAndStays) {
  // As a Unix link under Wine, which every delete would take its target with.
  tree_.File("Old/b.mp3");
  tree_.File("Old/sub/link.mp3");
  // Makes the file system answer for this path that the link cannot be deleted alone.
  fs_.SkipAsLink("Old/sub/link.mp3");
  Remove("Old");
  // The link goes to its own list and not to the failures. The folders above it stay because of
  // it, without a report.
  EXPECT_EQ(skipped_, std::vector<std::string>{P("Old/sub/link.mp3")});
  EXPECT_TRUE(not_deleted_.empty());
  EXPECT_TRUE(tree_.Exists("Old/sub/link.mp3"));
  EXPECT_FALSE(tree_.Exists("Old/b.mp3"));
}

TEST_F(RemoveDirTest, MissingFolderDoesNothingAndReportsNothing) {
  Remove("never/was");
  EXPECT_TRUE(not_deleted_.empty());
  // Only deletions are ruled out; the removal is free to make other calls, such as a look at the
  // missing folder.
  for (const std::string& call : fs_.calls)
    EXPECT_EQ(call.rfind("DeleteFile", 0), std::string::npos);
}

TEST_F(RemoveDirTest, LinksAreRemovedAsLinksAndWhatTheyPointToStays) {
  if (kWindows) GTEST_SKIP() << "the tests cannot make symbolic links under Wine";
  tree_.File("elsewhere/keep.mp3");
  tree_.File("Old/x.mp3");
  tree_.Link("Old/to_elsewhere", P("elsewhere"));
  tree_.Link("Old/file_link.mp3", P("elsewhere/keep.mp3"));
  // The target is made read-only so that a reset reaching through the link would show as a changed
  // mode.
  ReadOnly("elsewhere/keep.mp3");
  Remove("Old");
  EXPECT_FALSE(tree_.Exists("Old"));
  EXPECT_TRUE(tree_.Exists("elsewhere/keep.mp3"));
  namespace fs = std::filesystem;
  // Compares all permission bits with 0444, so the mode must be exactly what ReadOnly() set.
  EXPECT_EQ(fs::status(P("elsewhere/keep.mp3")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read)
      << "the reset applies to the link, not its target";
  EXPECT_TRUE(not_deleted_.empty());
}

TEST_F(RemoveDirTest, AFolderThatIsItselfALinkLosesOnlyTheLink) {
  if (kWindows) GTEST_SKIP() << "the tests cannot make symbolic links under Wine";
  // Whether the scan said so or the link took the folder's place since.
  for (const bool known : {true, false}) {
    SCOPED_TRACE(known ? "known from the scan" : "found at removal");
    tree_.File("elsewhere/keep.mp3");
    tree_.File("elsewhere/deep/keep2.mp3");
    tree_.Link("Old", P("elsewhere"));
    Remove("Old", known);
    // is_symlink looks at the link itself and does not follow it, so this holds whatever state the
    // target is in.
    EXPECT_FALSE(std::filesystem::is_symlink(P("Old")));
    EXPECT_TRUE(tree_.Exists("elsewhere/keep.mp3"));
    EXPECT_TRUE(tree_.Exists("elsewhere/deep/keep2.mp3"));
  }
}

TEST_F(RemoveDirTest, EmptyFolderIsRemovedSilently) {
  tree_.Folder("Empty");
  // With no contents there is just the folder itself to remove, and success is not reported.
  Remove("Empty");
  EXPECT_FALSE(tree_.Exists("Empty"));
  EXPECT_TRUE(not_deleted_.empty());
}

}  // namespace
}  // namespace korvane
