// The simple lower-case mapping, by script, and lowering UTF-8 text.
#include "ui/lower_case.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::ui {
namespace {

TEST(SimpleLowerCaseTest, MapsEachCapitalToItsSmallLetterAndLeavesTheRest) {
  const struct {
    char32_t c;
    char32_t lower;
  } cases[] = {
      {U'A', U'a'},
      {U'Z', U'z'},
      {U'a', U'a'},
      {U'@', U'@'},
      {U'[', U'['},
      {U'1', U'1'},
      // Latin-1: the capitals around the multiplication sign, which has none.
      {0x00C0, 0x00E0},
      {0x00D6, 0x00F6},
      {0x00D7, 0x00D7},
      {0x00D8, 0x00F8},
      {0x00DE, 0x00FE},
      {0x00DF, 0x00DF},  // ß stays
      {0x00FF, 0x00FF},
      // Latin Extended-A: pairs side by side, the dotted I, the lone Ÿ.
      {0x0100, 0x0101},
      {0x0101, 0x0101},
      {0x012E, 0x012F},
      {0x0130, U'i'},
      {0x0131, 0x0131},
      {0x0139, 0x013A},
      {0x0141, 0x0142},
      {0x0149, 0x0149},
      {0x0178, 0x00FF},
      {0x017D, 0x017E},
      {0x017F, 0x017F},
      // Greek: the accented capitals, Σ to σ (never the final ς), ς itself.
      {0x0386, 0x03AC},
      {0x0388, 0x03AD},
      {0x038C, 0x03CC},
      {0x038F, 0x03CE},
      {0x0391, 0x03B1},
      {0x03A3, 0x03C3},
      {0x03C2, 0x03C2},
      {0x03A9, 0x03C9},
      {0x03AB, 0x03CB},
      // Cyrillic: Ѐ..Џ, А..Я, the paired historic letters, the palochka.
      {0x0400, 0x0450},
      {0x0401, 0x0451},
      {0x040F, 0x045F},
      {0x0410, 0x0430},
      {0x042F, 0x044F},
      {0x0430, 0x0430},
      {0x0460, 0x0461},
      {0x04C0, 0x04CF},
      {0x04C1, 0x04C2},
      // Beyond: Armenian, Georgian, signs that are letters, full width,
      // Deseret beyond U+FFFF, and a character with no case.
      {0x0531, 0x0561},
      {0x10A0, 0x2D00},
      {0x212A, U'k'},
      {0x2126, 0x03C9},
      {0xFF21, 0xFF41},
      {0x10400, 0x10428},
      {0x4E2D, 0x4E2D},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<unsigned>(SimpleLowerCase(c.c)), static_cast<unsigned>(c.lower))
        << std::hex << static_cast<unsigned>(c.c);
  }
}

TEST(LowerCaseTest, LowersUtf8TextAndKeepsBytesThatAreNoCharacter) {
  const struct {
    std::string text;
    std::string lower;
  } cases[] = {
      {"", ""},
      {"KORVANE", "korvane"},
      {"K\xC3\x96RVANE", "k\xC3\xB6rvane"},      // KÖRVANE
      {"\xC4\xB0", "i"},                         // İ: one byte shorter
      {"\xC8\xBA", "\xE2\xB1\xA5"},              // Ⱥ: one byte longer
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // 𐐀
      {"A\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3"},                           // stray and cut-off bytes
      {"\xC1\x81", "\xC1\x81"},            // an overlong "A" is no A
      {"\xED\xA0\x80Z", "\xED\xA0\x80z"},  // a surrogate's bytes
  };
  for (const auto& c : cases) EXPECT_EQ(LowerCase(c.text), c.lower) << c.text;
}

TEST(FirstCharacterLengthTest, CountsTheBytesOfTheFirstCharacter) {
  EXPECT_EQ(FirstCharacterLength(""), 0u);
  EXPECT_EQ(FirstCharacterLength("Ko"), 1u);
  EXPECT_EQ(FirstCharacterLength("\xC3\x96R"), 2u);
  EXPECT_EQ(FirstCharacterLength("\xE2\x82\xAC"), 3u);
  EXPECT_EQ(FirstCharacterLength("\xF0\x90\x90\x80"), 4u);
  EXPECT_EQ(FirstCharacterLength("\xC3R"), 1u);  // cut off: one byte
}

}  // namespace
}  // namespace korvane::ui
