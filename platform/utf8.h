// The one rule by which a text that is not UTF-8 is made UTF-8: what the
// text files write and read, the same for every text whatever its origin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

// `text` with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD (EF BF BD), one U+FFFD per such byte; everything else,
// control characters and an existing U+FFFD included, is kept as it is.
//
// Well-formed is Unicode's table of well-formed byte sequences: the shortest
// form of a code point from U+0000 to U+10FFFF that is not a surrogate.
// Scanning from the front, a byte that does not start a complete well-formed
// sequence is replaced and the scan goes on at the next byte, so
// - a lone continuation byte (80..BF) gives one U+FFFD;
// - a truncated sequence gives one per byte present (E2 82 then "x": two and
//   "x"); a byte that cannot continue it starts afresh (E2 then the whole
//   euro sign E2 82 AC: one U+FFFD and the euro sign);
// - an overlong form gives one per byte (C0 AF: two; E0 80 AF: three), as do
//   C0, C1 and F5..FF wherever they stand;
// - a surrogate (ED A0 80 .. ED BF BF) gives three, a code point above
//   U+10FFFF (F4 90 80 80 and up) gives four.
// This is how the window's toolkit decodes a caption, so a path read back
// from the window and the same path written directly name the file alike.
std::string ReplaceInvalidUtf8(std::string_view text);

// The length in bytes (1 to 4) of the well-formed sequence at the front of
// `text`, by the same table; 0 when `text` is empty or starts with none.
std::size_t WellFormedSequenceLength(std::string_view text);

// The code point of the well-formed sequence of `length` bytes (as
// WellFormedSequenceLength gives it) at the front of `text`.
char32_t DecodeUtf8(std::string_view text, std::size_t length);

// Appends the UTF-8 form of the code point `c` (at most U+10FFFF) to `out`.
void AppendUtf8(char32_t c, std::string& out);

// Code points first..last, every `step`-th one, that a one-to-one mapping of
// characters (a simple case mapping) moves to themselves plus `offset`.
struct CodePointRun {
  char32_t first;
  char32_t last;
  std::int32_t offset;
  std::uint32_t step;
};

// `c` as `runs` (sorted, not overlapping) map it; `c` itself where none does.
char32_t MapByRuns(std::span<const CodePointRun> runs, char32_t c);

// `text` with each well-formed character mapped by `runs`; every other byte
// kept as it is.
std::string MapTextByRuns(std::span<const CodePointRun> runs, std::string_view text);

}  // namespace korvane
