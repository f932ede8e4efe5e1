// Entry lists: their packed texts, first-match lookup and the hash index that
// must agree with it, and subtree sets.
#include "engine/entry_list.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/name_compare.h"
#include "tests/support/name_pairs.h"
#include "tests/support/system.h"

namespace korvane {
namespace {

// Files, and folders for the texts that end in "/" (without it).
EntryList ListOf(const std::vector<std::string>& texts) {
  EntryList list;
  for (const std::string& t : texts) {
    const bool folder = !t.empty() && t.back() == '/';
    list.Add(folder ? t.substr(0, t.size() - 1) : t, folder ? EntryKind::kFolder : EntryKind::kFile,
             folder);
  }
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

TEST(EntryListTest, TextsKindsAndMarkersComeBackWhateverTheirLengthAndPlace) {
  // Enough entries to fill many blocks and chunks, some of them long, one
  // longer than a block, and empty texts among them.
  EntryList list;
  std::vector<std::string> texts;
  std::vector<bool> folders;
  std::mt19937 rng(7);
  for (int i = 0; i < 40000; ++i) {
    std::string text(rng() % 5 == 0 ? rng() % 300 : rng() % 40, static_cast<char>('a' + i % 26));
    if (i == 12345) text.assign(70000, 'L');
    const bool folder = rng() % 3 == 0;
    const auto kind = static_cast<EntryKind>(rng() % 7);
    if (i % 2 == 0) {
      list.Add(text, kind, folder);
    } else {
      const std::size_t cut = text.size() / 2;
      list.Add(text.substr(0, cut), text.substr(cut), kind, folder);
    }
    texts.push_back(text);
    folders.push_back(folder);
    ASSERT_EQ(list.Kind(static_cast<std::size_t>(i)), kind);
  }
  ASSERT_EQ(list.Count(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(list.Path(i), texts[i]) << i;
    ASSERT_EQ(list[i], folders[i] ? texts[i] + "<DIR>" : texts[i]) << i;
    ASSERT_EQ(list.IsFolder(i), folders[i]) << i;
  }
  list.Clear();
  EXPECT_TRUE(list.Empty());
  list.Add("A", EntryKind::kFolder, true);
  EXPECT_EQ(list[0], "A<DIR>");
}

// A list that would pass what its packed positions hold ends with a clear
// error, keeping every entry it has, rather than wrap round and read a new
// entry back as the first one. Shown with small limits: a few entries, and
// blocks of names filled by long ones.
TEST(EntryListTest, AnEntryPastTheLimitsIsRefusedAndTheListStaysWhole) {
  struct Case {
    const char* what;
    EntryLimits limits;
    std::size_t name_size;
    std::size_t fit;  // entries held before the refusal
  };
  const Case cases[] = {
      {"entries", {.blocks = 1000, .entries = 3}, 10, 3},
      // 65,536 bytes to a block: six names of 30,000 fill three blocks.
      {"blocks of names", {.blocks = 3, .entries = 1000}, 30000, 6},
      // A name longer than a block takes a block of its own.
      {"long names", {.blocks = 2, .entries = 1000}, 70000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntryList list(c.limits);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < c.fit; ++k) {
      names.push_back(std::string(c.name_size, static_cast<char>('a' + k)));
      list.Add(names.back(), EntryKind::kFile, false);
    }
    EXPECT_THROW(list.Add(std::string(c.name_size, 'z'), EntryKind::kFolder, true), ListFull);
    ASSERT_EQ(list.Count(), c.fit);
    for (std::size_t k = 0; k < c.fit; ++k) {
      EXPECT_EQ(list[k], names[k]) << k;
      EXPECT_FALSE(list.IsFolder(k));
    }
  }
}

TEST(FolderIndexTest, AnswersTheFirstFolderOfTheWalkForNonAsciiPairs) {
  // Each pair's first name is listed as a folder (after a file of the same
  // name, which no folder lookup may find), and the second is looked up.
  for (const testing::NamePair& c : testing::kNamePairs) {
    SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
    const EntryList list = ListOf(
        {std::string(c.a), "decoy/", "Folder/" + std::string(c.a) + "/", std::string(c.a) + "/"});
    const FolderIndex index(list);
    const bool same = PerSystem(c.same_posix, c.same_windows);
    EXPECT_EQ(index.IndexOf(c.b), same ? 3 : -1);
    EXPECT_EQ(index.IndexOf("Folder/" + std::string(c.b)), same ? 2 : -1);
  }
}

TEST(FolderIndexTest, AgreesWithTheLinearWalkOnGeneratedLists) {
  std::mt19937 rng(20261230);
  // Names that differ only in case, and pairs that a linguistic comparison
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
                                          "\xE1\xBA\x9E",
                                          "\xE2\x84\xAA",  // the Kelvin sign, k folded
                                          "k"};
  // The platform's rule, and the rule of an output that ignores case.
  for (const NameRule& rule : {NameRule(), NameRule::FoldingCase()})
    for (int round = 0; round < 20; ++round) {
      EntryList list;
      std::vector<std::string> probes;
      const int n = static_cast<int>(rng() % 300);
      for (int i = 0; i < n; ++i) {
        std::string path = parts[rng() % parts.size()];
        for (unsigned depth = rng() % 3; depth > 0; --depth)
          path += "/" + parts[rng() % parts.size()];
        // Duplicates are frequent on purpose, and so are files and folders of
        // one name.
        const bool folder = rng() % 2 == 0;
        list.Add(path, folder ? EntryKind::kFolder : EntryKind::kFile, folder);
        probes.push_back(path);
        probes.push_back(path + "/y");
      }
      probes.emplace_back("");
      const FolderIndex index(list, rule);
      for (const std::string& p : probes) {
        long expected = -1;
        for (std::size_t i = 0; i < list.Count() && expected < 0; ++i) {
          if (list.IsFolder(i) && rule.Same(list.Path(i), p)) {
            expected = static_cast<long>(i);
          }
        }
        ASSERT_EQ(index.IndexOf(p), expected)
            << "round " << round << " probe " << p << " ignoring case " << rule.IgnoresCase();
      }
    }
}

TEST(SubtreeSetTest, CoversItsMembersAndWhatLiesBelowThem) {
  // Paths written with "/" for the system's separator.
  SubtreeSet set;
  set.Add(Native("A/Album"));
  set.Add("B");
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
  ASSERT_NE(set.Find(kWindows ? "b" : "B"), nullptr);
  EXPECT_EQ(*set.Find(kWindows ? "b" : "B"), "B");
  EXPECT_EQ(set.Find(Native("A/Album/CD1")), nullptr);

  SubtreeSet root;  // the root covers everything
  root.Add("");
  EXPECT_TRUE(root.Covers("A/x.mp3"));
  EXPECT_FALSE(root.Reaches("A"));
  const SubtreeSet none;
  EXPECT_FALSE(none.Covers("A"));
  EXPECT_FALSE(none.Reaches(""));
}

TEST(SubtreeSetTest, OnAnOutputThatIgnoresCaseMembersAreFoundInAnyCase) {
  SubtreeSet set(NameRule::FoldingCase());
  set.Add(Native("\xC3\x84rger/Album"));  // Ärger
  set.Add(Native("\xE2\x84\xAA/Live"));   // the Kelvin sign: "k" in fewer bytes
  EXPECT_TRUE(set.Covers(Native("\xC3\xA4RGER/album/t.mp3")));
  EXPECT_TRUE(set.Reaches(Native("\xC3\xA4rger")));
  EXPECT_TRUE(set.Reaches("k"));
  EXPECT_TRUE(set.Covers(Native("K/LIVE/x.mp3")));
  EXPECT_FALSE(set.Reaches("ka"));
  EXPECT_FALSE(set.Covers(Native("\xC3\xA4rger/Albums")));
  EXPECT_EQ(EntryList().IndexOf("x", NameRule::FoldingCase()), -1);
  EXPECT_EQ(ListOf({"a", "Song.mp3", "song.mp3"}).IndexOf("SONG.MP3", NameRule::FoldingCase()), 1);
}

}  // namespace
}  // namespace korvane
