// Pairs of names with whether each system finds them equal: exact on Linux,
// the user's locale ignoring case on Windows (as measured under Wine with an
// English locale). The pairs where a per-character case mapping and the
// locale's comparison disagree (ß and SS, the three sigmas) are the point.
#pragma once

#include <string_view>

namespace korvane::testing {

struct NamePair {
  std::string_view a;
  std::string_view b;
  bool same_posix;
  bool same_windows;
};

inline constexpr NamePair kNamePairs[] = {
    {"Rock", "Rock", true, true},
    {"Rock", "rock", false, true},
    {"a", "A", false, true},
    {"ARTIST\\ALBUM", "artist\\album", false, true},
    {"\xC3\x84rger", "\xC3\xA4rger", false, true},  // Ärger / ärger
    {"\xCE\xA3", "\xCF\x83", false, true},          // Σ / σ
    {"\xCF\x83", "\xCF\x82", false, true},          // σ / ς (final sigma)
    {"\xCE\xA3", "\xCF\x82", false, true},          // Σ / ς
    {"\xC4\xB0", "i", false, false},                // İ / i: only Turkish folds them
    {"I", "\xC4\xB1", false, false},                // I / ı
    {"\xC3\x9F", "SS", false, true},                // ß / SS
    {"\xC3\x9F", "ss", false, true},                // ß / ss
    {"\xC3\x9F", "\xE1\xBA\x9E", false, true},      // ß / ẞ
    {"Stra\xC3\x9F"
     "e",
     "STRASSE", false, true},  // Straße / STRASSE
    {"Stra\xC3\x9F"
     "e",
     "STRASE", false, false},
    {"co-op", "coop", false, false},
    {"a", "a ", false, false},
    {"", "", true, true},
    {"", "a", false, false},
};

}  // namespace korvane::testing
