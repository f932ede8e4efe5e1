// The rule for equal file names and its hash key: exact on Linux, the file
// system's own case-insensitive rule on Windows, with one expected column per
// system, checked against the file system itself.
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/name_compare.h"
#include "platform/path.h"
#include "tests/support/name_pairs.h"
#include "tests/support/system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::kNamePairs;
using testing::kVolumeDependentPairs;
using testing::NamePair;
using testing::PerSystem;
using testing::TempTree;

TEST(NameCompare, PairsAreEqualByThisSystemsRuleAndEqualNamesHaveEqualKeys) {
  for (const NamePair& c : kNamePairs) {
    SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
    const bool same = PerSystem(c.same_posix, c.same_windows);
    EXPECT_EQ(SameFileName(c.a, c.b), same);
    EXPECT_EQ(SameFileName(c.b, c.a), same);
    // Keys are only promised to agree for equal names; for these pairs they
    // also tell the unequal ones apart, which keeps index buckets small.
    EXPECT_EQ(FileNameKey(c.a) == FileNameKey(c.b), same);
    EXPECT_EQ(FileNameKey(c.a), FileNameKey(std::string(c.a)));
  }
  for (const auto& pair : kVolumeDependentPairs) {
    SCOPED_TRACE(std::string(pair[0]) + " | " + std::string(pair[1]));
    EXPECT_EQ(FileNameKey(pair[0]) == FileNameKey(pair[1]), SameFileName(pair[0], pair[1]));
  }
}

// Makes the folder `name` below `folder`, and the folders on its way where
// `name` holds this system's separator.
void MakeFolders(FileSystem& fs, const std::string& folder, std::string_view name) {
  std::string path = folder;
  for (std::size_t at = 0; at <= name.size();) {
    std::size_t end = name.find(PathSeparator(), at);
    if (end == std::string_view::npos) end = name.size();
    path += PathSeparator();
    path += name.substr(at, end - at);
    ASSERT_EQ(fs.CreateFolder(path), FileOutcome::kDone) << path;
    at = end + 1;
  }
}

TEST(NameCompare, TwoNamesAreOneExactlyWhenTheFileSystemFindsOneUnderTheOther) {
  // Each pair's first name is made in a folder of its own, and the second
  // is looked up there: the file system's answer is the table's, and the
  // comparison's.
  const TempTree tree;
  const auto fs = CreateNativeFileSystem();
  std::vector<NamePair> pairs(std::begin(kNamePairs), std::end(kNamePairs));
  for (const auto& pair : kVolumeDependentPairs) pairs.push_back({pair[0], pair[1], false, false});
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const NamePair& c = pairs[i];
    if (c.a.empty() || c.b.empty()) continue;
    SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
    const std::string folder = tree.Path("pair" + std::to_string(i));
    ASSERT_EQ(fs->CreateFolder(folder), FileOutcome::kDone);
    MakeFolders(*fs, folder, c.a);
    std::string other = folder;
    other += PathSeparator();
    other += c.b;
    const bool found = fs->Attributes(other).has_value();
    EXPECT_EQ(SameFileName(c.a, c.b), found);
    if (i < std::size(kNamePairs)) {
      EXPECT_EQ(found, PerSystem(c.same_posix, c.same_windows));
    }
  }
}

TEST(NameCompare, EmbeddedNulIsPartOfTheName) {
  const std::string_view a("a\0b", 3);
  const std::string_view b("a\0c", 3);
  EXPECT_FALSE(SameFileName(a, b));
  EXPECT_FALSE(SameFileName(a, "a"));
}

}  // namespace
}  // namespace korvane
