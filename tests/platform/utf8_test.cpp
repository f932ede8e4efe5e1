// The rule that turns what is not UTF-8 into U+FFFD, on file names as a run
// meets them: which bytes count as not UTF-8 and how many U+FFFD each gives.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

// Runs a table of byte strings through ReplaceInvalidUtf8 and compares each result with the text
// expected. Those texts are built from R, so the number of R in a row is the number of
// replacements wanted. Each result then goes through the function again and must come back
// unchanged.
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(ReplaceInvalidUtf8Test, EachByteOutsideAWellFormedSequenceGivesOneReplacement) {
  struct Case {
    const char* what;
    // std::string and not a C string, because the control character case holds a NUL: its explicit
    // length of 6 keeps the five bytes that follow the first letter.
    std::string name;
    std::string written;
  };
  // A started sequence that breaks off is not merged into one replacement: in E2 82 x both bytes
  // give one each, and x is kept. Reading resumes at the very next byte, so in E2 E2 82 AC only
  // the first E2 is lost and the rest is still the euro sign.
  const Case cases[] = {
      // Kept as they are.
      {"plain ASCII, blanks, quotes, a leading dash", "-01 \"Intro\" .mp3", "-01 \"Intro\" .mp3"},
      {"control characters are text too", std::string("a\0b\tc\x7F", 6),
       std::string("a\0b\tc\x7F", 6)},
      {"two-byte letters", "Ærø Привет.flac", "Ærø Привет.flac"},
      {"three-byte signs", "♪ €.ogg", "♪ €.ogg"},
      {"four-byte emoji", "\xF0\x9F\x98\x80.ape", "\xF0\x9F\x98\x80.ape"},
      {"the edges of each length",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"
       "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"
       "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"a replacement character already there", "a" + R + "b", "a" + R + "b"},
      // Replaced.
      {"Latin-1 e acute", "Caf\xE9.mp3", "Caf" + R + ".mp3"},
      {"a lone continuation byte",
       "a\x80"
       "b",
       "a" + R + "b"},
      {"two continuation bytes", "\xA9\xBF", R + R},
      {"a two-byte lead at the end", "Caf\xC3", "Caf" + R},
      {"a truncated three-byte sign before ASCII", "\xE2\x82x", R + R + "x"},
      {"a truncated four-byte emoji at the end", "\xF0\x9F\x98", R + R + R},
      {"a lead cut off by a whole sign", "\xE2\xE2\x82\xAC", R + "€"},
      {"a lead cut off by another lead", "\xC3\xC3\xA9", R + "é"},
      {"overlong slash, two bytes", "\xC0\xAF", R + R},
      {"overlong C1", "\xC1\xBF", R + R},
      {"overlong slash, three bytes", "\xE0\x80\xAF", R + R + R},
      {"overlong slash, four bytes", "\xF0\x80\x80\xAF", R + R + R + R},
      {"a high surrogate", "\xED\xA0\x80", R + R + R},
      {"a low surrogate", "\xED\xBF\xBF", R + R + R},
      {"just above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"leads that never start a sequence", "\xF5\x80\xFE\xFF", R + R + R + R},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = ReplaceInvalidUtf8(c.name);
    EXPECT_EQ(out, c.written);
    // Holds for the replaced cases too, since R is itself a well-formed three-byte sequence.
    EXPECT_EQ(ReplaceInvalidUtf8(out), out) << "what is written is UTF-8";
  }
}

}  // namespace
}  // namespace korvane
