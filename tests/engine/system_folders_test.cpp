// The names of the folders that systems keep at a volume's root.
#include "engine/system_folders.h"

#include <gtest/gtest.h>

#include <string_view>

namespace korvane {
namespace {

// Checks by table which names count as system folders, then how the setting for an output's root
// is chosen from the input's list. Each table row goes through the name test and through the three
// settings of the root rule, so that the two leaving system folders out must agree with the name
// test and kAll must leave nothing out.
TEST(SystemFoldersTest, TheSystemsFoldersAreKnownInAnyAsciiCaseAndNothingElse) {
  struct Case {
    std::string_view name;
    bool system;
  };
  const Case cases[] = {
      {"System Volume Information", true},
      {"$RECYCLE.BIN", true},
      {"$Recycle.Bin", true},
      {"RECYCLER", true},
      {".Trash-1000", true},
      {".Trash-", false},  // no user after the dash
      {".Trash", false},
      {".Trashes", true},
      {".fseventsd", true},
      {".Spotlight-V100", true},
      {".TemporaryItems", true},
      {"LOST.DIR", true},
      {"Music", false},
      {"System Volume Information 2", false},
      {"LOST.DIRS", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The checks below print their expressions, not the name, so the trace tells which row failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSystemFolderName(c.name), c.system);
    EXPECT_EQ(LeftOutAtRoot(c.name, RootNames::kNotSystems), c.system);
    EXPECT_EQ(LeftOutAtRoot(c.name, RootNames::kNotSystemsNorAndroid), c.system);
    EXPECT_FALSE(LeftOutAtRoot(c.name, RootNames::kAll));
  }
  // Unlike the system names, where "$RECYCLE.BIN" and "$Recycle.Bin" both match, this name must
  // match in case.
  EXPECT_TRUE(LeftOutAtRoot("Android", RootNames::kNotSystemsNorAndroid));
  EXPECT_FALSE(LeftOutAtRoot("android", RootNames::kNotSystemsNorAndroid)) << "the mirror's own";
}

TEST(SystemFoldersTest, AnOutputsAndroidFolderIsLeftOutUnlessTheInputsRootHasOne) {
  // Builds an input's list from pairs of path and folder flag. The flag sets both the entry's kind
  // and the last argument of Add, so {"Android", false} is a plain file.
  const auto list = [](std::initializer_list<std::pair<std::string_view, bool>> entries) {
    EntryList l;
    for (const auto& [path, folder] : entries) {
      l.Add(path, folder ? EntryKind::kFolder : EntryKind::kFile, folder);
    }
    return l;
  };
  EXPECT_EQ(OutputRootNames(list({{"Android", true}}), NameRule()), RootNames::kNotSystems);
  EXPECT_EQ(OutputRootNames(list({{"Music", true}, {"Android", false}}), NameRule()),
            RootNames::kNotSystemsNorAndroid)
      << "a file is no folder";
  EXPECT_EQ(OutputRootNames(list({{"Music", true}, {"Music/Android", true}}), NameRule()),
            RootNames::kNotSystemsNorAndroid)
      << "below the root it is an ordinary name";
  EXPECT_EQ(OutputRootNames(list({{"android", true}}), NameRule::FoldingCase()),
            RootNames::kNotSystems)
      << "an output that ignores case finds the input's folder there";
}

}  // namespace
}  // namespace korvane
