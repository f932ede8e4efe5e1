// The rule for equal file names and its hash key: exact on Linux, the user's
// locale ignoring case on Windows, with one expected column per system.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/name_compare.h"
#include "tests/support/name_pairs.h"
#include "tests/support/system.h"

namespace korvane {
namespace {

using testing::kNamePairs;
using testing::NamePair;
using testing::PerSystem;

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
}

TEST(NameCompare, EmbeddedNulIsPartOfTheName) {
  const std::string_view a("a\0b", 3);
  const std::string_view b("a\0c", 3);
  EXPECT_FALSE(SameFileName(a, b));
  EXPECT_FALSE(SameFileName(a, "a"));
}

}  // namespace
}  // namespace korvane
