// How the file system of a real folder compares names: the test machine's
// own folders compare exactly, and an exFAT stick through FUSE (which names
// no subtype, so only the probe tells) ignores case, the probe leaving no
// file behind. The stick needs root, exfat-fuse, exfatprogs, a loop device
// and /dev/fuse; skipped without them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/name_rule.h"
#include "tests/support/exfat_stick.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::TempTree;

bool IsEmptyFolder(const std::string& folder) {
  return std::filesystem::is_empty(std::filesystem::path(folder));
}

TEST(NameRulePosixTest, OrdinaryFolderComparesExactly) {
  TempTree tree;
  tree.Folder("out");
  EXPECT_FALSE(NameRuleOf(tree.Path("out/")).IgnoresCase());
  EXPECT_TRUE(IsEmptyFolder(tree.Path("out")));
}

TEST(NameRulePosixTest, ExfatThroughFuseIgnoresCaseByTheProbe) {
  TempTree tree;
  const testing::ExfatStick stick(tree.Path("stick.img"), tree.Path("stick"));
  if (!stick.missing().empty()) GTEST_SKIP() << stick.missing();
  ASSERT_TRUE(testing::ShellCommand("mkdir '" + stick.dir() + "/Music'"));
  const NameRule rule = NameRuleOf(stick.dir() + "/Music/");
  EXPECT_TRUE(rule.IgnoresCase());
  EXPECT_EQ(rule, NameRule::FoldingCase());
  EXPECT_TRUE(IsEmptyFolder(stick.dir() + "/Music")) << "the probe's file is gone";
}

}  // namespace
}  // namespace korvane
