// Simple case folding over UTF-8, from the table that
// scripts/gen_case_fold.py makes of Unicode's data.
#include "platform/case_fold.h"


#include "platform/utf8.h"

namespace korvane {
namespace {

// Sorted, not overlapping.
constexpr CodePointRun kRuns[] = {
#include "platform/case_fold_table.inc"
};

}  // namespace

char32_t SimpleCaseFold(char32_t c) { return MapByRuns(kRuns, c); }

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
