// The name rules: the one that folds case as the sticks and shares that
// ignore case compare names, and the platform's own.
#include "platform/name_rule.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/case_fold.h"
#include "platform/name_compare.h"

namespace korvane {
namespace {

TEST(NameRuleTest, FoldingCaseFindsNamesOneAsACaseInsensitiveFileSystemDoes) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  };
  const Case cases[] = {
      {"Song", "song", true},
      {"Album/CD1", "ALBUM/cd1", true},
      {"\xC3\x84ther", "\xC3\xA4ther", true},  // Äther / äther
      {"\xCF\x83", "\xCF\x82", true},          // σ / ς
      {"\xCE\xA3", "\xCF\x82", true},          // Σ / ς
      {"\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE", "\xD0\x9A\xD0\x98\xD0\x9D\xD0\x9E",
       true},                                          // Кино / КИНО
      {"\xE2\x84\xAA", "k", true},                     // Kelvin sign / k: one name, fewer bytes
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true},  // Deseret 𐐀 / 𐐨: beyond 16 bits
      {"\xC3\x9F", "SS", false},                       // ß / SS: no full folding
      {"\xC3\x9F", "ss", false},
      {"\xC4\xB0", "i", false},          // İ / i: Turkish alone folds them
      {"\xC3\x84", "A\xCC\x88", false},  // Ä precomposed / A and a combining mark
      {"a\xFF", "A\xFF", true},          // a byte that is no UTF-8 stays
      {"a\xFF", "a\xFE", false},
      {"Song", "Song ", false},
      {"", "", true},
  };
  const NameRule rule = NameRule::FoldingCase();
  EXPECT_TRUE(rule.IgnoresCase());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
    EXPECT_EQ(rule.Same(c.a, c.b), c.same);
    EXPECT_EQ(rule.Same(c.b, c.a), c.same);
    EXPECT_EQ(rule.Key(c.a) == rule.Key(c.b), c.same);
    if (c.same) {
      EXPECT_EQ(rule.Hash(c.a), rule.Hash(c.b));
    }
  }
}

TEST(NameRuleTest, FoldingTakesTheSimpleFoldOfEachCharacter) {
  EXPECT_EQ(CaseFolded("Stra\xC3\x9F"
                       "E \xC3\x84 \xCE\xA3\xCF\x82"),
            "stra\xC3\x9F"
            "e \xC3\xA4 \xCF\x83\xCF\x83");
  EXPECT_EQ(SimpleCaseFold(U'\u1E9E'), U'\u00DF');  // ẞ folds to ß, a run's length changes
  EXPECT_EQ(SimpleCaseFold(U'\u00DF'), U'\u00DF');
  EXPECT_EQ(SimpleCaseFold(U'\u0101'), U'\u0101');  // a step-2 run's lower member stays
  EXPECT_EQ(SimpleCaseFold(U'\u0100'), U'\u0101');
}

TEST(NameRuleTest, ThePlatformsRuleIsTheDefault) {
  const NameRule rule;
  EXPECT_EQ(rule.IgnoresCase(), FileNamesIgnoreCase());
  EXPECT_EQ(rule.Same("Rock", "rock"), SameFileName("Rock", "rock"));
  EXPECT_EQ(rule.Key("Rock"), FileNameKey("Rock"));
  EXPECT_NE(rule, NameRule::FoldingCase());
}

}  // namespace
}  // namespace korvane
