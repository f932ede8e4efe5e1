// Unicode's simple case folding of UTF-8 names: how the file systems that
// ignore case (exFAT, FAT's long names, NTFS, SMB shares) find two names to
// be one.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// The simple case folding of `c` (one code point to one, by Unicode's
// CaseFolding table, its C and S lines): "A" and "a" give "a", "Σ", "σ" and
// "ς" give "σ". No full folding ("ß" stays "ß", not "ss") and no Turkic
// rule ("İ" gives itself). A code point without a folding gives itself.
char32_t SimpleCaseFold(char32_t c);

// `text` with each well-formed UTF-8 character folded by SimpleCaseFold;
// each byte that is no part of a well-formed sequence (a Linux name may
// hold one) is kept as it is. No normalisation: a precomposed "Ä" and "A"
// followed by a combining diaeresis stay two texts.
std::string CaseFolded(std::string_view text);

}  // namespace korvane
