// The FAT name mapping of one name and of a relative path, and which of a
// folder's entries keeps a mapped name that several of them share.
#include "engine/fat_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/system.h"

namespace korvane {
namespace {

using testing::Native;
using testing::PerSystem;

TEST(FatNamesTest, MapsWhatFatCannotHold) {
  struct Case {
    std::string name;
    std::string mapped;
  };
  std::vector<Case> cases = {
      {"01 Song.flac", "01 Song.flac"},
      {"Live: 1999", "Live_ 1999"},
      {"What?", "What_"},
      {"a\"b*c:d<e>f?g\\h|i.mp3", "a_b_c_d_e_f_g_h_i.mp3"},
      {"tab\there", "tab_here"},
      {"del\x7F", "del_"},
      // Trailing dots and blanks go, leading ones and those before the
      // extension stay.
      {"Ends with dot.", "Ends with dot"},
      {"R.E.M.", "R.E.M"},
      {"blank ", "blank"},
      {"mixed . . ", "mixed"},
      {" lead", " lead"},
      {".hidden", ".hidden"},
      {"Vol. 2 .flac", "Vol. 2 .flac"},
      // Reserved device names, in any case, with or without extensions.
      {"CON", "CON_"},
      {"con.flac", "con_.flac"},
      {"Nul.tar.gz", "Nul_.tar.gz"},
      {"aux", "aux_"},
      {"PRN.mp3", "PRN_.mp3"},
      {"COM1.ogg", "COM1_.ogg"},
      {"com9", "com9_"},
      {"LPT1", "LPT1_"},
      {"lpt9.jpg", "lpt9_.jpg"},
      {"COM0", "COM0"},
      {"COM10", "COM10"},
      {"LPT", "LPT"},
      {"CONSOLE.flac", "CONSOLE.flac"},
      {"Icon.png", "Icon.png"},
      {"my CON.flac", "my CON.flac"},
      // Rules that meet in one name.
      {"CON.", "CON_"},
      {"nul .", "nul_"},
      {"AUX?", "AUX_"},
      {"...", "_"},
      {"   ", "_"},
      {". .", "_"},
      {"?", "_"},
      {"", "_"},
      // Bytes from 0x80 up pass whole: UTF-8, and bytes that are no UTF-8.
      {"Café: Ärger", "Café_ Ärger"},
      {"日本語?", "日本語_"},
      {"“Quoted”", "“Quoted”"},
      {"\xFF\xC0:", "\xFF\xC0_"},
  };
  for (char c = 1; c < 0x20; ++c) cases.push_back({std::string("x") + c + "y", "x_y"});
  cases.push_back({std::string("nul\0byte", 8), "nul_byte"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FatName(c.name), c.mapped);
    EXPECT_EQ(FatName(c.mapped), c.mapped) << "mapping again changes nothing";
  }
}

TEST(FatNamesTest, MapsEachNameOfARelativePath) {
  struct Case {
    std::string relative;
    std::string mapped;
  };
  const Case cases[] = {
      {"", ""},
      {"Artist/Album/01 Song.flac", "Artist/Album/01 Song.flac"},
      {"Live: 1999/CD1./CON.flac", "Live_ 1999/CD1/CON_.flac"},
      {"R.E.M./Automatic?/nul", "R.E.M/Automatic_/nul_"},
      {".../x", "_/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    EXPECT_EQ(FatRelativePath(Native(c.relative)), Native(c.mapped));
  }
  // A "\" is a separator on Windows only; on POSIX it is in the name.
  EXPECT_EQ(FatRelativePath("AC\\DC\\CON.flac"),
            PerSystem<std::string>("AC_DC_CON.flac", "AC\\DC\\CON_.flac"));
}

TEST(FatNamesTest, TheFirstInputNameByBytesKeepsASharedOutputName) {
  struct Case {
    const char* what;
    std::vector<NamedOutput> entries;
    std::vector<std::string> refused;
  };
  const Case cases[] = {
      {"no two meet", {{"a.flac", "a.mp3"}, {"b.flac", "b.mp3"}, {"Album", "Album"}}, {}},
      {"mapped to one name",
       {{"a_b.flac", "a_b.mp3"}, {"a:b.flac", "a_b.mp3"}, {"a?b.flac", "a_b.mp3"}},
       {"a?b.flac", "a_b.flac"}},
      {"a folder and a file", {{"Live_", "Live_"}, {"Live?", "Live_"}}, {"Live_"}},
      {"a trailing dot", {{"Album.", "Album"}, {"Album", "Album"}}, {"Album."}},
      {"ASCII letters meet whatever their case",
       {{"song.flac", "song.mp3"}, {"Song.ogg", "Song.mp3"}},
       {"song.flac"}},
      {"reserved names", {{"con.flac", "con_.mp3"}, {"CON_.mp3", "CON_.mp3"}}, {"con.flac"}},
      {"other letters compare exactly", {{"Ä.flac", "Ä.mp3"}, {"ä.flac", "ä.mp3"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<NamedOutput> entries = c.entries;
    std::sort(entries.begin(), entries.end(),
              [](const NamedOutput& a, const NamedOutput& b) { return a.input < b.input; });
    // Every listing order gives the same answer.
    do {
      EXPECT_EQ(FatNameCollisions(entries), c.refused);
    } while (std::next_permutation(
        entries.begin(), entries.end(),
        [](const NamedOutput& a, const NamedOutput& b) { return a.input < b.input; }));
  }
}

}  // namespace
}  // namespace korvane
