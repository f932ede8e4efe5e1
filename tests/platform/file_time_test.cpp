// The time rule of an update: when a source counts as newer than the file
// made from it, FAT's 2 s steps and its hour of summer time allowed for.
#include <chrono>

#include <gtest/gtest.h>

#include "platform/file_time.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

TEST(SourceIsNewer, ByMoreThanTwoSecondsAndNotByAnHourWithinTwoSeconds) {
  struct Case {
    std::chrono::nanoseconds source_ahead;  // source minus output
    bool newer;
  };
  const Case
      cases[] =
          {
              {0s, false},         {1s, false},
              {2s, false},  // FAT's step
              {2s + 1ns, true},    {10s, true},
              {3597s, true},       {3598s, false},  // summer time on a FAT drive, within its step
              {3600s, false},      {3602s, false},
              {3602s + 1ns, true}, {3603s, true},
              {7200s, true},       {-1s, false},  // the output is newer: up to date
              {-3600s, false},     {-24h * 365, false},
          };
  const FileTime output = std::chrono::sys_days(std::chrono::year(2024) / 3 / 31) + 1h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source_ahead.count());
    EXPECT_EQ(SourceIsNewer(output + c.source_ahead, output), c.newer);
  }
}

TEST(SourceIsNewer, TimesFarApartDoNotOverflow) {
  const FileTime early = std::chrono::sys_days(std::chrono::year(1700) / 1 / 1);
  const FileTime late = std::chrono::sys_days(std::chrono::year(2250) / 1 / 1);
  EXPECT_TRUE(SourceIsNewer(late, early));
  EXPECT_FALSE(SourceIsNewer(early, late));
}

}  // namespace
}  // namespace korvane
