// Pairs of names with whether each system finds them to be one name: exact on
// Linux; on Windows as NTFS finds them, upper-casing each UTF-16 unit by its
// simple mapping and comparing the units, so with no linguistic folding (ß is
// not SS, and no character is ignored). Wine's file lookups give the same
// answer for every pair here. The pairs that a linguistic comparison finds
// equal and NTFS does not (Straße and STRASSE) are the point.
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
    {"\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE", "\xD0\x9A\xD0\x98\xD0\x9D\xD0\x9E", false,
     true},                                      // Кино / КИНО
    {"\xC4\xB0", "i", false, false},             // İ / i: only Turkish folds them
    {"\xC3\x9F", "SS", false, false},            // ß / SS
    {"\xC3\x9F", "ss", false, false},            // ß / ss
    {"\xC3\x9F", "\xE1\xBA\x9E", false, false},  // ß / ẞ: ß has no one-unit capital
    {"Stra\xC3\x9F"
     "e",
     "STRASSE", false, false},  // Straße / STRASSE
    {"Stra\xC3\x9F"
     "e",
     "STRA\xC3\x9F"
     "E",
     false, true},  // Straße / STRAßE
    {"co-op", "coop", false, false},
    {"a", "a ", false, false},
    {"", "", true, true},
    {"", "a", false, false},
};

// Pairs on which the upper-case tables of systems are known to differ (NTFS
// maps the final sigma to Σ, Wine keeps it apart): for these only agreement
// with the file system at hand is asked.
inline constexpr std::string_view kVolumeDependentPairs[][2] = {
    {"\xCF\x83", "\xCF\x82"},  // σ / ς
    {"\xCE\xA3", "\xCF\x82"},  // Σ / ς
    {"I", "\xC4\xB1"},         // I / ı
    {"\xC3\xBF", "\xC5\xB8"},  // ÿ / Ÿ
    {"\xC2\xB5", "\xCE\x9C"},  // µ / Μ
    {"\xE2\x84\xAA", "k"},     // Kelvin sign / k
};

}  // namespace korvane::testing
