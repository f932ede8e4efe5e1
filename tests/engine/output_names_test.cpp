// The output names of a run's input entries: the input's own texts without
// the mapping, and with it which entries of a folder lose a shared mapped
// name, whatever order the folder was listed in.
#include "engine/output_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/system.h"

namespace korvane {
namespace {

using testing::Native;

// One input entry as a case writes it. Paths use forward slashes on any system, and the kind
// counts only for entries without a final slash, since ListOf makes folders of the others.
struct Item {
  std::string path;  // "/" for the separator; a folder ends in "/"
  EntryKind kind = EntryKind::kFile;
};

// Entries go in one by one in the order given, so index i of the list is items[i]; Refused and the
// tests below turn indexes back into paths that way.
EntryList ListOf(const std::vector<Item>& items) {
  EntryList list;
  for (const Item& item : items) {
    const bool folder = item.path.ends_with('/');
    // The list takes a folder's path without its slash: Album/ goes in as Album with the folder
    // flag set.
    const std::string path = folder ? item.path.substr(0, item.path.size() - 1) : item.path;
    list.Add(Native(path), folder ? EntryKind::kFolder : item.kind, folder);
  }
  return list;
}

// The refused entries, written with "/".
std::vector<std::string> Refused(const std::vector<Item>& items, ExtraFiles extras) {
  const EntryList list = ListOf(items);
  const OutputNames names(list, true, extras);
  std::vector<std::string> refused;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (names.Refused(i)) refused.push_back(items[i].path);
  }
  // Sorting takes the listing order out of the result, so a case has to write its refused paths in
  // byte order, as A_.flac before A_.ogg.
  std::sort(refused.begin(), refused.end());
  return refused;
}

// Byte order of the input names picks the keeper. a:b.flac beats a_b.ogg because a colon is 0x3A
// and an underscore 0x5F, and for the same reason x_.wma loses to x?.flac, whose question mark is
// 0x3F.
TEST(OutputNamesTest, EntriesThatMeetAtOneNameKeepItForTheFirstByBytesInAnyOrder) {
  struct Case {
    const char* what;
    std::vector<Item> items;
    std::vector<std::string> refused;
    ExtraFiles extras = {};
  };
  const std::vector<Case> cases = {
      {"two tracks meet at one MP3", {{"a:b.flac"}, {"a_b.ogg"}}, {"a_b.ogg"}},
      {"a copied track meets a converted one", {{"a:b.mp3"}, {"a_b.flac"}}, {"a_b.flac"}},
      // A track's counterpart is any output track with its stem: a WMA
      // meets an MP3 of the same mapped stem.
      {"a WMA meets a converted track", {{"x_.wma"}, {"x?.flac"}}, {"x_.wma"}},
      {"tracks of one stem are one track", {{"Song.flac"}, {"Song.ogg"}, {"Song.mp3"}}, {}},
      {"names meet ignoring the case of ASCII letters",
       {{"Song.flac"}, {"song.mp3"}},
       {"song.mp3"}},
      {"a refused stem takes all its tracks",
       {{"A?.flac"}, {"A_.flac"}, {"A_.ogg"}},
       {"A_.flac", "A_.ogg"}},
      {"folders: below the one refused nothing is refused itself",
       {{"Album/"}, {"Album./"}, {"Album./x.flac"}, {"Album/x.flac"}},
       {"Album./"}},
      {"a folder and a track", {{"Song.mp3/"}, {"Song.flac"}}, {"Song.mp3/"}},
      {"entries of different folders never meet", {{"A/x:y.mp3"}, {"B/x_y.mp3"}}, {}},
      {"files that are no track make no output", {{"a:b.txt"}, {"a_b.txt"}}, {}},
      {"art makes no output without the option", {{"cover.jpg"}, {"Cover.jpg"}}, {}},
      {"art with the option", {{"cover.jpg"}, {"Cover.jpg"}}, {"cover.jpg"}, {.art = true}},
      {"playlists with the option",
       {{"a:b.m3u"}, {"a_b.m3u"}, {"a?b.m3u8"}},
       {"a_b.m3u"},
       {.playlists = true}},
      {"an entry whose kind is unknown makes no output",
       {{"a:b.mp3", EntryKind::kUnknown}, {"a_b.mp3"}},
       {}},
      {"device names", {{"CON.flac"}, {"CON_.flac"}, {"con.mp3"}}, {"CON_.flac", "con.mp3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Refused(c.items, c.extras), c.refused);
    // The folder listed the other way round decides alike.
    std::vector<Item> reversed(c.items.rbegin(), c.items.rend());
    // Reversing puts files before the folders that hold them, so the folders are moved to the
    // front again. Album/x.flac, Album./x.flac, Album./, Album/ becomes Album./, Album/,
    // Album/x.flac, Album./x.flac: parents still come first, yet the two rivals have swapped
    // places.
    std::stable_partition(reversed.begin(), reversed.end(),
                          [](const Item& item) { return item.path.ends_with('/'); });
    EXPECT_EQ(Refused(reversed, c.extras), c.refused) << "reversed";
  }
}

TEST(OutputNamesTest, WithoutTheMappingTheNamesAreTheInputsOwn) {
  const EntryList list = ListOf({{"Live: 1999/"}, {"Live: 1999/a:b.flac"}, {"Live: 1999/a_b.ogg"}});
  const OutputNames own(list, false, ExtraFiles{true, true});
  // Compared by address: without the mapping List() hands back the caller's own object, which
  // therefore has to outlive the OutputNames.
  EXPECT_EQ(&own.List(), &list);
  // Nothing is refused even with both extras on, though the two files would meet at a_b.mp3 under
  // the mapping.
  EXPECT_TRUE(own.refused().empty());

  const OutputNames mapped(list, true, ExtraFiles{});
  ASSERT_EQ(mapped.List().Count(), list.Count());
  // Indexing the list gives a folder's text with its DIR mark appended, so the mapped name is
  // checked together with that mark.
  EXPECT_EQ(mapped.List()[0], "Live_ 1999<DIR>");
  EXPECT_TRUE(mapped.List().IsFolder(0));
  EXPECT_EQ(mapped.List()[1], Native("Live_ 1999/a_b.flac"));
  EXPECT_EQ(mapped.List()[2], Native("Live_ 1999/a_b.ogg"));
  EXPECT_FALSE(mapped.Refused(1));
  EXPECT_TRUE(mapped.Refused(2));
}

// Byte order still decides who keeps the name; only the test for equal names is looser. The
// capital Ä is C3 84 and the small one C3 A4, so the capital wins, and the final sigma CF 82 beats
// CF 83.
TEST(OutputNamesTest, OnAnOutputThatIgnoresCaseNamesMeetAsItComparesThem) {
  struct Case {
    const char* what;
    std::vector<Item> items;
    std::vector<std::string> refused;
    bool fat = false;
  };
  const std::vector<Case> cases = {
      {"tracks whose MP3s differ in case", {{"Song.flac"}, {"song.flac"}}, {"song.flac"}},
      {"a copy and a conversion", {{"song.mp3"}, {"Song.ogg"}}, {"song.mp3"}},
      {"letters beyond ASCII",
       {{"\xC3\x84ther.flac"}, {"\xC3\xA4ther.flac"}},
       {"\xC3\xA4ther.flac"}},
      {"the final sigma, folders",
       {{"\xCF\x83/"}, {"\xCF\x82/"}, {"\xCF\x83/x.mp3"}},
       {"\xCF\x83/"}},
      {"a folder and a file", {{"Cover.mp3/"}, {"cover.mp3"}}, {"cover.mp3"}},
      {"one stem is one track", {{"Song.flac"}, {"Song.ogg"}}, {}},
      {"\xC3\x9F and SS stay two",
       {{"Stra\xC3\x9F"
         "e.mp3"},
        {"STRASSE.mp3"}},
       {}},
      {"NFC and NFD stay two", {{"\xC3\x84.mp3"}, {"A\xCC\x88.mp3"}}, {}},
      {"files that are no track make no output", {{"a.txt"}, {"A.txt"}}, {}},
      {"with the mapping, beyond ASCII",
       {{"\xC3\x84:x.flac"}, {"\xC3\xA4_x.flac"}},
       {"\xC3\xA4_x.flac"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool reversed : {false, true}) {
      std::vector<Item> items = c.items;
      if (reversed) std::reverse(items.begin(), items.end());
      // Folders stay ahead of what they contain in both passes; the reversed order alone would
      // list the sigma folder's x.mp3 before the folder itself.
      std::stable_partition(items.begin(), items.end(),
                            [](const Item& item) { return item.path.ends_with('/'); });
      const EntryList list = ListOf(items);
      const OutputNames names(list, c.fat, ExtraFiles{}, NameRule::FoldingCase());
      std::vector<std::string> refused;
      for (std::size_t i = 0; i < list.Count(); ++i) {
        if (names.Refused(i)) refused.push_back(items[i].path);
      }
      std::sort(refused.begin(), refused.end());
      EXPECT_EQ(refused, c.refused) << "reversed " << reversed;
      if (!c.fat) {
        EXPECT_EQ(&names.List(), &list) << "the names are the input's own";
      }
    }
  }
}

}  // namespace
}  // namespace korvane
