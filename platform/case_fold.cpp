// Simple case folding over UTF-8, from the table that
// scripts/gen_case_fold.py makes of Unicode's data.
#include "platform/case_fold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/utf8.h"

namespace korvane {
namespace {

// Code points first..last, every `step`-th one, fold to themselves plus
// `offset`. Sorted, not overlapping.
struct Run {
  char32_t first;
  char32_t last;
  std::int32_t offset;
  std::uint32_t step;
};

constexpr Run kRuns[] = {
#include "platform/case_fold_table.inc"
};

}  // namespace

char32_t SimpleCaseFold(char32_t c) {
  const Run* run = std::lower_bound(std::begin(kRuns), std::end(kRuns), c,
                                    [](const Run& r, char32_t x) { return r.last < x; });
  if (run == std::end(kRuns) || c < run->first || (c - run->first) % run->step != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->offset);
}

std::string CaseFolded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text.front());
    if (lead < 0x80) {
      // ASCII, nearly every byte of a collection's names.
      out.push_back(lead >= 'A' && lead <= 'Z' ? static_cast<char>(lead + ('a' - 'A'))
                                               : static_cast<char>(lead));
      text.remove_prefix(1);
      continue;
    }
    const std::size_t length = WellFormedSequenceLength(text);
    if (length == 0) {
      out.push_back(text.front());
      text.remove_prefix(1);
    } else {
      AppendUtf8(SimpleCaseFold(DecodeUtf8(text, length)), out);
      text.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace korvane
