// UTF-8 well-formedness by the table of well-formed byte sequences: the lead
// byte fixes the length and the range of the second byte; later bytes are
// plain continuation bytes.
#include "platform/utf8.h"

#include <algorithm>
#include <cstddef>

namespace korvane {
namespace {

// Checks, repairs, decodes, encodes and remaps UTF-8 text. WellFormedSequenceLength is the gate:
// both text loops ask it about the front of what remains, then advance by the length it gives, or
// by one byte when it gives 0. DecodeUtf8 does no checking of its own, so it may only follow a
// nonzero length. No state is kept between calls.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The two bounds are read only when `length` is 2 or more; the other rows leave them 0.
struct Lead {
  std::size_t length;  // 0: the byte starts no well-formed sequence
  unsigned char second_low;
  unsigned char second_high;
};

// The order of the tests matters: E0 and ED must be met before the `< 0xF0` range, and F0 before
// `< 0xF4`, or their narrower second-byte bounds would be lost.
Lead LeadOf(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b < 0xC2) return {0, 0, 0};  // continuation byte, or overlong C0 / C1
  if (b < 0xE0) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};  // below A0: overlong
  if (b == 0xED) return {3, 0x80, 0x9F};  // above 9F: a surrogate
  if (b < 0xF0) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};  // below 90: overlong
  if (b < 0xF4) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};  // above 8F: beyond U+10FFFF
  return {0, 0, 0};
}

bool IsContinuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

std::size_t WellFormedSequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const Lead lead = LeadOf(byte(0));
  if (lead.length <= 1) return lead.length;
  // Must come before the reads below, which would otherwise run past the end of a truncated
  // sequence.
  if (text.size() < lead.length) return 0;
  if (byte(1) < lead.second_low || byte(1) > lead.second_high) return 0;
  for (std::size_t i = 2; i < lead.length; ++i) {
    if (!IsContinuation(byte(i))) return 0;
  }
  return lead.length;
}

std::string ReplaceInvalidUtf8(std::string_view text) {
  std::string out;
  // Only a first guess: each replaced byte grows from one to three.
  out.reserve(text.size());
  while (!text.empty()) {
    // Copy the longest well-formed run in one piece.
    std::size_t run = 0;
    while (run < text.size()) {
      const std::size_t n = WellFormedSequenceLength(text.substr(run));
      if (n == 0) break;
      run += n;
    }
    out.append(text.substr(0, run));
    text.remove_prefix(run);
    if (!text.empty()) {
      out.append(kReplacement);
      text.remove_prefix(1);
    }
  }
  return out;
}

// Needs a `length` of 1 to 4, which also indexes the mask table. E2 82 AC with length 3: E2 & 0F
// is 2, then 2 << 6 | 02 is 82, then 82 << 6 | 2C is 20AC.
char32_t DecodeUtf8(std::string_view text, std::size_t length) {
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = static_cast<unsigned char>(text[0]) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) {
    c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  return c;
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

char32_t MapByRuns(std::span<const CodePointRun> runs, char32_t c) {
  // Finds the first run that ends at or after `c`, which is why the runs must be sorted.
  const auto run = std::lower_bound(runs.begin(), runs.end(), c,
                                    [](const CodePointRun& r, char32_t x) { return r.last < x; });
  // `c` may still lie in the gap before that run, or between its steps: with first 0x100 and step
  // 2, 0x100 is mapped and 0x101 is not. A step of 0 would divide by zero.
  if (run == runs.end() || c < run->first || (c - run->first) % run->step != 0) return c;
  // Added as signed numbers, so a negative offset moves down.
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->offset);
}

std::string MapTextByRuns(std::span<const CodePointRun> runs, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = WellFormedSequenceLength(text);
    if (length == 0) {
      // Unlike ReplaceInvalidUtf8, a stray byte passes through unchanged.
      out.push_back(text.front());
      text.remove_prefix(1);
    } else {
      AppendUtf8(MapByRuns(runs, DecodeUtf8(text, length)), out);
      text.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace korvane
