// Windows only: the hash key of a name agrees with the comparison for every
// UTF-16 unit, so an index finds each name that a walk with the comparison
// finds. The comparison and the key's upper-casing are two tables of the
// system; this checks that they make the same classes.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/name_compare.h"

namespace korvane {
namespace {

// The UTF-8 text of one unit outside the surrogates.
std::string Utf8(wchar_t unit) {
  char out[4] = {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, &unit, 1, out, 4, nullptr, nullptr);
  return std::string(out, static_cast<std::size_t>(n));
}

TEST(NameCompareWin32, EveryUnitHasTheKeyOfTheUnitsItEquals) {
  std::vector<wchar_t> units;
  for (unsigned u = 1; u < 0x10000; ++u) {
    if (u < 0xD800 || u > 0xDFFF) units.push_back(static_cast<wchar_t>(u));
  }
  // The ordinal comparison ignoring case orders units by their upper-case
  // forms, so the units that it finds equal lie side by side once sorted.
  const auto order = [](wchar_t a, wchar_t b) {
    return ::CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_LESS_THAN;
  };
  std::stable_sort(units.begin(), units.end(), order);
  int classes_of_several = 0;
  for (std::size_t i = 0; i < units.size();) {
    const std::string first = Utf8(units[i]);
    const std::string key = FileNameKey(first);
    std::size_t end = i + 1;
    for (; end < units.size() && !order(units[i], units[end]); ++end) {
      const std::string other = Utf8(units[end]);
      ASSERT_TRUE(SameFileName(first, other)) << first << " | " << other;
      ASSERT_EQ(FileNameKey(other), key) << first << " | " << other;
    }
    if (end - i > 1) ++classes_of_several;
    if (end < units.size()) {
      ASSERT_NE(FileNameKey(Utf8(units[end])), key) << first << " | " << Utf8(units[end]);
    }
    i = end;
  }
  // a/A and the other cased letters: the sort did find the classes.
  EXPECT_GT(classes_of_several, 1000);
}

}  // namespace
}  // namespace korvane
