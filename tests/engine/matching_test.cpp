// Track matching: the reference tests and the stem index that stands in for
// them in a run.
#include "engine/matching.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/entries.h"
#include "platform/file_system.h"

namespace korvane {
namespace {

// A relative list; a text ending in "<DIR>" is a folder entry.
EntryList ListOf(const std::vector<std::string>& texts) {
  EntryList list;
  for (const std::string& t : texts) {
    const bool folder = t.size() >= 5 && t.compare(t.size() - 5, 5, "<DIR>") == 0;
    list.Add(folder ? t.substr(0, t.size() - 5) : t, folder ? EntryKind::kFolder : EntryKind::kFile,
             folder);
  }
  return list;
}

struct Case {
  const char* what;
  std::vector<std::string> input;   // relative input list
  std::vector<std::string> output;  // relative output list
  const char* output_file;          // asked of the keep-output test
  bool kept;
  const char* input_file;  // asked of the already-present test
  bool present;
};

TEST(MatchingTest, CasesAgreeForReferenceAndIndex) {
  const std::vector<Case> cases = {
      {"empty lists", {}, {}, "Song.mp3", false, "Song.flac", false},
      {"flac with its mp3",
       {"Artist<DIR>", "Artist/Album<DIR>", "Artist/Album/01 Song.flac"},
       {"Artist/Album/01 Song.mp3"},
       "Artist/Album/01 Song.mp3",
       true,
       "Artist/Album/01 Song.flac",
       true},
      {"stems compare case-sensitively",
       {"artist/album/01 song.flac"},
       {"Artist/Album/01 Song.mp3"},
       "Artist/Album/01 Song.mp3",
       false,
       "artist/album/01 song.flac",
       false},
      {"a picture is never kept",
       {"Artist/cover.jpg"},
       {"Artist/cover.jpg"},
       "Artist/cover.jpg",
       false,
       "Artist/cover.jpg",
       false},
      {"capital extension is no track",
       {"Song.MP3"},
       {"Song.MP3"},
       "Song.MP3",
       false,
       "Song.MP3",
       false},
      {"wma stands for flac", {"Song.flac"}, {"Song.wma"}, "Song.wma", true, "Song.flac", true},
      {"mp3 stands for wma", {"Song.wma"}, {"Song.mp3"}, "Song.mp3", true, "Song.wma", true},
      {"longer stem", {"Song.mp3.txt"}, {"Song.mp3"}, "Song.mp3", false, "Song.mp3.txt", false},
      {"folder named like a track",
       {"Song.flac"},
       {"Song.mp3<DIR>"},
       "Song.wma",
       true,
       "Song.flac",
       false},
      {"input folder named like a track",
       {"Song.flac<DIR>"},
       {"Song.mp3"},
       "Song.mp3",
       false,
       "Song.ogg",
       true},
      {"dots in folders",
       {"Vol.2<DIR>", "Vol.2/Song.ape"},
       {"Vol.2/Song.mp3"},
       "Vol.2/Song.mp3",
       true,
       "Vol.2/Song.ape",
       true},
      {"same stem, other extension only",
       {"Song.cue", "Song.log"},
       {"Song.jpg", "Song.mp3"},
       "Song.mp3",
       false,
       "Song.flac",
       true},
      {"two outputs for one track",
       {"Song.ogg"},
       {"Song.mp3", "Song.wma"},
       "Song.wma",
       true,
       "Song.ogg",
       true},
      {"no extension", {"Song"}, {"Song"}, "Song", false, "Song", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EntryList in = ListOf(c.input);
    const EntryList out = ListOf(c.output);
    EXPECT_EQ(Mp3Exists(c.output_file, in), c.kept);
    EXPECT_EQ(Mp3Exists2(c.input_file, out), c.present);
    // The index answers for an entry of one list against the other list.
    const EntryList asked_out = ListOf({c.output_file});
    const EntryList asked_in = ListOf({c.input_file});
    EXPECT_EQ(TrackIndex(in, asked_out).KeepsOutput(0), c.kept);
    EXPECT_EQ(TrackIndex(asked_in, out).HasCounterpart(0), c.present);
  }
}

// The output entry an update compares a track with: the one its transfer
// writes, never another counterpart that merely keeps it present.
TEST(MatchingTest, CounterpartIsTheOutputEntryATransferWrites) {
  struct CounterpartCase {
    const char* what;
    std::vector<std::string> output;
    const char* input_file;
    std::optional<std::size_t> counterpart;  // index in `output`
  };
  const std::vector<CounterpartCase> cases = {
      {"flac and its mp3", {"A<DIR>", "A/x.wma", "A/Song.mp3"}, "A/Song.flac", 2},
      {"mp3 and its copy", {"Song.mp3"}, "Song.mp3", 0},
      {"wma and its copy, after an mp3", {"Song.mp3", "Song.wma"}, "Song.wma", 1},
      {"mp3 after a wma of its stem", {"Song.wma", "Song.mp3"}, "Song.ogg", 1},
      {"only a wma for a flac", {"Song.wma"}, "Song.flac", std::nullopt},
      {"only an mp3 for a wma", {"Song.mp3"}, "Song.wma", std::nullopt},
      {"a folder named like it", {"Song.mp3<DIR>"}, "Song.ape", std::nullopt},
      {"capitals", {"Song.MP3"}, "Song.flac", std::nullopt},
      {"no track", {"Song.mp3"}, "Song.jpg", std::nullopt},
  };
  for (const CounterpartCase& c : cases) {
    SCOPED_TRACE(c.what);
    const EntryList in = ListOf({"Other.flac", c.input_file});
    const EntryList out = ListOf(c.output);
    EXPECT_EQ(TrackIndex(in, out).Counterpart(1), c.counterpart);
  }
}

TEST(MatchingTest, IndexAgreesWithReferenceOnGeneratedLists) {
  std::mt19937 rng(7);
  const std::vector<std::string> folders = {"", "Rock/", "rock/", "Vol.2/", "A.mp3/", "b/c/"};
  const std::vector<std::string> stems = {"Song", "song", "01 Song", "Live.At.Home", "x.y", ""};
  const std::vector<std::string> exts = {".mp3", ".MP3", ".wma", ".flac", ".ogg",
                                         ".ape", ".jpg", "",     ".Flac"};
  auto random_list = [&](int n) {
    EntryList list;
    for (int i = 0; i < n; ++i) {
      const bool folder = rng() % 8 == 0;
      list.Add(
          folders[rng() % folders.size()] + stems[rng() % stems.size()] + exts[rng() % exts.size()],
          folder ? EntryKind::kFolder : EntryKind::kFile, folder);
    }
    return list;
  };
  for (int round = 0; round < 30; ++round) {
    const EntryList in = random_list(static_cast<int>(rng() % 60));
    const EntryList out = random_list(static_cast<int>(rng() % 60));
    const TrackIndex index(in, out);
    for (std::size_t i = 0; i < out.Count(); ++i) {
      if (out.IsFolder(i)) continue;
      ASSERT_EQ(index.KeepsOutput(i), Mp3Exists(out[i], in)) << round << ": " << out[i];
    }
    for (std::size_t i = 0; i < in.Count(); ++i) {
      if (in.IsFolder(i)) continue;
      ASSERT_EQ(index.HasCounterpart(i), Mp3Exists2(in[i], out)) << round << ": " << in[i];
      // The natural counterpart: the first output file entry that is, to
      // the byte, the name a transfer of the track writes.
      std::optional<std::size_t> natural;
      const std::string_view ext = ExtensionOf(in[i]);
      if (IsTrackExtension(ext)) {
        const std::string name = std::string(in[i].substr(0, in[i].size() - ext.size())) +
                                 (ext == ".wma" ? ".wma" : ".mp3");
        for (std::size_t j = 0; j < out.Count() && !natural; ++j) {
          if (!out.IsFolder(j) && out[j] == name) natural = j;
        }
      }
      ASSERT_EQ(index.Counterpart(i), natural) << round << ": " << in[i];
      // Whatever stage 5 counts as present, stage 4 keeps.
      if (Mp3Exists2(in[i], out)) {
        const std::string mp3 = std::string(in[i].substr(0, in[i].rfind('.'))) + ".mp3";
        const std::string wma = std::string(in[i].substr(0, in[i].rfind('.'))) + ".wma";
        EXPECT_TRUE(out.IndexOf(mp3) < 0 || Mp3Exists(mp3, in));
        EXPECT_TRUE(out.IndexOf(wma) < 0 || Mp3Exists(wma, in));
      }
    }
  }
}

// An index whose table would need more slots than its numbers can name ends
// the run with a clear error; one just within the limit answers as ever.
TEST(MatchingTest, IndexPastItsSlotsIsRefused) {
  EntryList input;
  EntryList output;
  for (int k = 0; k < 12; ++k) {
    const std::string stem = std::to_string(k);
    input.Add(stem + ".flac", EntryKind::kFile, false);
    output.Add(stem + ".mp3", EntryKind::kFile, false);
  }
  // 24 entries take a table of 32 slots.
  EXPECT_THROW(TrackIndex(input, output, 16), ListFull);
  const TrackIndex index(input, output, 32);
  EXPECT_EQ(index.Counterpart(5), std::optional<std::size_t>(5));
  EXPECT_TRUE(index.KeepsOutput(11));
}

TEST(MatchingTest, ConvertedEntryIsTheStemWithMp3) {
  const std::pair<const char*, const char*> cases[] = {
      {"Artist/Album/01 Song.flac", "Artist/Album/01 Song.mp3"},
      {"01.flac", "01.mp3"},
      {"Live.At.Home.ape", "Live.At.Home.mp3"},
      {"Vol. 2/Track.flac", "Vol. 2/Track.mp3"},
      {"Odd/-o say \"hi\".ogg", "Odd/-o say \"hi\".mp3"},
  };
  for (const auto& [entry, want] : cases) {
    EXPECT_EQ(ConvertedEntry(entry), want) << entry;
    // The name the run writes is the one the next run finds.
    const EntryList in = ListOf({entry});
    const EntryList out = ListOf({want});
    const TrackIndex index(in, out);
    EXPECT_TRUE(index.HasCounterpart(0)) << entry;
    EXPECT_TRUE(index.KeepsOutput(0)) << entry;
  }
}

TEST(MatchingTest, TemporaryFileIsNeverAnOutputTrack) {
  // Whatever the input holds, a file left under a temporary name beside an
  // output track is deleted by stage 4 and stands for no input track.
  const std::vector<std::string> inputs = {"A/01.flac", "A/02.mp3", "A/03.wma",      "A/04.ogg",
                                           "A/05.ape",  "A/x.tmp",  "A/.korvane-1-0"};
  const EntryList in = ListOf(inputs);
  for (const char* output : {"A/01.mp3", "A/02.mp3", "A/03.wma", "A/04.mp3", "A/05.mp3"}) {
    const std::string temp = TemporarySibling(output);
    SCOPED_TRACE(temp);
    EXPECT_EQ(temp.rfind("A/", 0), 0U) << "beside its output";
    const EntryList out = ListOf({temp});
    EXPECT_FALSE(TrackIndex(in, out).KeepsOutput(0));
    EXPECT_FALSE(Mp3Exists(temp, in));
    for (const std::string& entry : inputs) EXPECT_FALSE(Mp3Exists2(entry, out)) << entry;
  }
}

// Every row of the table of track kinds, asked of each test by its own
// extension: a place that keeps a list of its own misses a row, or takes one
// the run was not told to take.
TEST(MatchingTest, EachRowOfTheTableIsATrackExactlyWhereItsKindIsTaken) {
  std::vector<std::string> window;
  for (const TrackKindRow& row : TrackKindRows()) {
    const std::string ext(row.extension);
    SCOPED_TRACE(ext);
    if (row.window) window.push_back(ext);
    TrackKinds others = TrackKinds();
    for (const TrackKindRow& other : TrackKindRows()) {
      if (other.kind != row.kind) others.Add(other.kind);
    }
    EXPECT_TRUE(IsTrackExtension(ext, TrackKinds::All()));
    EXPECT_FALSE(IsTrackExtension(ext, others));
    EXPECT_EQ(IsTrackExtension(ext), row.window);
    std::string upper = ext;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(IsTrackExtension(upper, TrackKinds::All())) << "compared exactly";
    EXPECT_EQ(ConvertedKind(ext, TrackKinds::All()),
              row.converted ? std::optional(row.kind) : std::nullopt);
    EXPECT_EQ(ConvertedKind(ext, others), std::nullopt);

    // "a<ext>" beside both output kinds: its natural counterpart is the one
    // with its output extension, and both outputs stay while it is a track.
    const EntryList in = ListOf({"a" + ext});
    const EntryList out = ListOf({"a.mp3", "a.wma"});
    const std::size_t natural = row.output_extension == ".wma" ? 1 : 0;
    const TrackIndex all(in, out, TrackKinds::All());
    EXPECT_TRUE(all.HasCounterpart(0));
    EXPECT_EQ(all.Counterpart(0), natural);
    EXPECT_TRUE(all.KeepsOutput(0) && all.KeepsOutput(1));
    const TrackIndex without(in, out, others);
    EXPECT_FALSE(without.HasCounterpart(0));
    EXPECT_FALSE(without.KeepsOutput(0) || without.KeepsOutput(1));
    // The reference tests are the window's.
    EXPECT_EQ(Mp3Exists2(in[0], out), row.window);
    EXPECT_EQ(Mp3Exists(out[0], in), row.window);
  }
  EXPECT_EQ(window, (std::vector<std::string>{".flac", ".ogg", ".ape", ".mp3", ".wma"}));
}

}  // namespace
}  // namespace korvane
