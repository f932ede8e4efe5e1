// Entry lists: first-match lookup and the hash index that must agree with it.
#include "engine/entry_list.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/name_pairs.h"
#include "tests/support/system.h"

namespace korvane {
namespace {

EntryList ListOf(const std::vector<std::string>& texts) {
  EntryList list;
  for (const std::string& t : texts) list.Add(t);
  return list;
}

using testing::kWindows;
using testing::Native;
using testing::PerSystem;

TEST(EntryListTest, LookupReturnsTheFirstMatchByThisSystemsRule) {
  const EntryList list = ListOf({"Artist/Rock", "Pop", "Artist/Rock", "rock", "ROCK"});
  EXPECT_EQ(list.IndexOf("Artist/Rock"), 0);
  EXPECT_EQ(list.IndexOf("ROCK"), PerSystem(4L, 3L));
  // Linux names are case-sensitive: the lookup is exact. Windows ignores case.
  EXPECT_EQ(list.IndexOf("artist/rock"), PerSystem(-1L, 0L));
  EXPECT_EQ(list.IndexOf("artist/rocks"), -1);
  EXPECT_EQ(list.IndexOf(""), -1);
  EXPECT_EQ(EntryList().IndexOf("x"), -1);
}

TEST(NameIndexTest, AnswersTheFirstMatchOfTheWalkForNonAsciiPairs) {
  // Each pair's first name is listed (after a decoy that matches nothing),
  // and the second is looked up: the index must find what the walk finds,
  // and that is the first name exactly when this system calls them equal.
  for (const testing::NamePair& c : testing::kNamePairs) {
    SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
    const EntryList list = ListOf({"decoy", "Folder/" + std::string(c.a), std::string(c.a)});
    const NameIndex index(list);
    const long expected = PerSystem(c.same_posix, c.same_windows) ? 2 : -1;
    EXPECT_EQ(list.IndexOf(c.b), expected);
    EXPECT_EQ(index.IndexOf(c.b), expected);
    EXPECT_EQ(index.IndexOf("Folder/" + std::string(c.b)),
              PerSystem(c.same_posix, c.same_windows) ? 1 : -1);
  }
}

TEST(EntryListTest, MarkingAppendsTheMarkerAndSetsTheFlag) {
  EntryList list = ListOf({"/m/A", "/m/A/x.mp3"});
  list.MarkFolder(0);
  EXPECT_EQ(list[0], "/m/A<DIR>");
  EXPECT_TRUE(list.IsFolder(0));
  EXPECT_FALSE(list.IsFolder(1));
  list.Set(0, "A<DIR>");
  EXPECT_TRUE(list.IsFolder(0)) << "rewriting the text keeps the flag";
}

TEST(NameIndexTest, AgreesWithTheLinearWalkOnGeneratedLists) {
  std::mt19937 rng(20261230);
  // Names that differ only in case, and pairs that the Windows comparison
  // finds equal though no per-character case mapping does (ß and SS, the
  // three sigmas).
  const std::vector<std::string> parts = {"Rock",
                                          "rock",
                                          "ROCK",
                                          "Pop",
                                          "a.b",
                                          "Vol.2",
                                          "x",
                                          "Stra\xC3\x9F"
                                          "e",
                                          "STRASSE",
                                          "strasse",
                                          "\xCE\xA3",
                                          "\xCF\x83",
                                          "\xCF\x82",
                                          "\xC3\x84",
                                          "\xC3\xA4",
                                          "\xC4\xB0",
                                          "i",
                                          "\xE1\xBA\x9E"};
  for (int round = 0; round < 20; ++round) {
    EntryList list;
    std::vector<std::string> probes;
    const int n = static_cast<int>(rng() % 300);
    for (int i = 0; i < n; ++i) {
      std::string path = parts[rng() % parts.size()];
      for (unsigned depth = rng() % 3; depth > 0; --depth)
        path += "/" + parts[rng() % parts.size()];
      list.Add(path);  // duplicates are frequent on purpose
      probes.push_back(path);
      probes.push_back(path + "/y");
    }
    probes.emplace_back("");
    const NameIndex index(list);
    for (const std::string& p : probes) {
      ASSERT_EQ(index.IndexOf(p), list.IndexOf(p)) << "round " << round << " probe " << p;
    }
  }
}

TEST(SubtreeSetTest, CoversItsMembersAndWhatLiesBelowThem) {
  // Paths written with "/" for the system's separator.
  const SubtreeSet set(ListOf({Native("A/Album"), "B"}));
  struct Case {
    const char* path;
    bool covers;   // the path is a member or below one
    bool reaches;  // a member is the path or below it
  };
  const Case cases[] = {
      {"A/Album", true, true},
      {"A/Album/CD1", true, false},
      {"A/Album/CD1/t.mp3", true, false},
      {"A", false, true},
      {"A/Albums", false, false},
      {"A/Alb", false, false},
      {"B", true, true},
      {"B/x.mp3", true, false},
      {"Bee", false, false},
      // Linux names are case-sensitive, Windows names not.
      {"a/album", kWindows, kWindows},
      {"", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(set.Covers(Native(c.path)), c.covers);
    EXPECT_EQ(set.Reaches(Native(c.path)), c.reaches);
  }
  EXPECT_EQ(set.IndexOf("B"), 1);
  EXPECT_EQ(set.IndexOf(Native("A/Album/CD1")), -1);

  const SubtreeSet root(ListOf({""}));  // the root covers everything
  EXPECT_TRUE(root.Covers("A/x.mp3"));
  EXPECT_FALSE(root.Reaches("A"));
  const SubtreeSet none{EntryList()};
  EXPECT_FALSE(none.Covers("A"));
  EXPECT_FALSE(none.Reaches(""));
}

}  // namespace
}  // namespace korvane
