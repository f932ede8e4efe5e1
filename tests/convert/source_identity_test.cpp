// The text of a source's identity in the MP3's KORVANE_SOURCE frame: the
// exact form written, what reads back, and what is no identity of ours.
#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "convert/source_identity.h"

namespace korvane {
namespace {

using namespace std::chrono;

// Pins down the text form of a source identity through two tables, one for each direction of
// trust. The first holds identities with their exact text and checks both writing and parsing
// against that same literal, so a change that alters both sides alike still fails. The second
// holds near misses that the parser has to refuse.
TEST(IdentityText, IsExactAndReadsBackAsTheSameIdentity) {
  // The bytes are written in array order, two lowercase digits each: 0x0d gives "0d", its leading
  // zero kept.
  const AudioMd5 md5 = {0x0d, 0x3e, 0x5b, 0x1c, 0x9a, 0x6f, 0x4e, 0x2b,
                        0x8c, 0x7d, 0x1a, 0x0f, 0x3e, 0x2d, 0x4c, 0xff};
  const sys_days day = 2024y / March / 5;
  struct Case {
    SourceIdentity identity;
    const char* text;
  };
  // The edges matter most here: one nanosecond before 1970 has to borrow from the day, giving
  // 23:59:59.999999999 of 1969-12-31, and 18446744073709551615 is the largest unsigned 64-bit
  // size.
  const Case cases[] = {
      {md5, "md5:0d3e5b1c9a6f4e2b8c7d1a0f3e2d4cff"},
      {AudioMd5{}, "md5:00000000000000000000000000000000"},
      {FileStat{4'817'233, day + 18h + 4min + 9s + 123'456'700ns},
       "size:4817233 mtime:2024-03-05T18:04:09.123456700Z"},
      {FileStat{0, FileTime{}}, "size:0 mtime:1970-01-01T00:00:00.000000000Z"},
      {FileStat{1, FileTime{} - 1ns}, "size:1 mtime:1969-12-31T23:59:59.999999999Z"},
      {FileStat{18'446'744'073'709'551'615U, sys_days(2262y / April / 1) + 5ns},
       "size:18446744073709551615 mtime:2262-04-01T00:00:00.000000005Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IdentityText(c.identity), c.text);
    EXPECT_EQ(ParseIdentity(c.text), std::optional(c.identity));
  }
}

TEST(ParseIdentity, AnyOtherTextIsNoIdentity) {
  // Most entries break one rule of the form. A size of 04817233 is refused so that a number has
  // one spelling, and February 30 has valid digits but no such day. Signed 64-bit nanoseconds from
  // 1970 reach from 1677 to 2262, which leaves out 1600 and 2300.
  const char* const texts[] = {
      "",
      "md5:",
      "md5:0d3e5b1c9a6f4e2b8c7d1a0f3e2d4cf",    // a digit short
      "md5:0d3e5b1c9a6f4e2b8c7d1a0f3e2d4cff0",  // a digit more
      "md5:0D3E5B1C9A6F4E2B8C7D1A0F3E2D4CFF",   // not our case
      "md5:0d3e5b1c9a6f4e2b8c7d1a0f3e2d4cfg",
      "MD5:0d3e5b1c9a6f4e2b8c7d1a0f3e2d4cff",
      " md5:0d3e5b1c9a6f4e2b8c7d1a0f3e2d4cff",
      "size:4817233",
      "size: mtime:2024-03-05T18:04:09.123456700Z",
      "size:04817233 mtime:2024-03-05T18:04:09.123456700Z",
      "size:-1 mtime:2024-03-05T18:04:09.123456700Z",
      "size:18446744073709551616 mtime:2024-03-05T18:04:09.123456700Z",  // past 64 bits
      "size:1  mtime:2024-03-05T18:04:09.123456700Z",
      "size:1 mtime:2024-03-05T18:04:09.123456700",
      "size:1 mtime:2024-03-05T18:04:09.1234567Z",
      "size:1 mtime:2024-03-05 18:04:09.123456700Z",
      "size:1 mtime:2024-02-30T18:04:09.123456700Z",
      "size:1 mtime:2024-03-05T24:00:00.000000000Z",
      "size:1 mtime:2024-03-05T18:60:09.123456700Z",
      "size:1 mtime:2024-03-05T18:04:60.123456700Z",
      "size:1 mtime:2024-03-05T18:04:09.123456700Z ",
      "size:1 mtime:2300-01-01T00:00:00.000000000Z",  // past what a file time holds
      "size:1 mtime:1600-01-01T00:00:00.000000000Z",
  };
  for (const char* text : texts) {
    // The expectation doesn't stop the loop, so the trace tells which text failed.
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseIdentity(text), std::nullopt);
  }
}

}  // namespace
}  // namespace korvane
