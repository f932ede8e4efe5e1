// The time rules of an update: when a source counts as newer than the file
// made from it, or as changed since the file stamped with its time, FAT's
// 2 s steps and, on FAT alone, its hour of summer time allowed for.
#include <chrono>

#include <gtest/gtest.h>

#include "platform/file_time.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

TEST(FileTimeRules, NewerAndDifferentOnEveryFileSystemAndOnFat) {
  struct Case {
    std::chrono::nanoseconds source_ahead;  // source minus output
    bool newer;                             // SourceIsNewer, UTC / local
    bool newer_fat;
    bool differ;  // TimesDiffer, UTC / local
    bool differ_fat;
  };
  const Case cases[] = {
      {0s, false, false, false, false},      {2s, false, false, false, false},  // FAT's step
      {-2s, false, false, false, false},     {2s + 1ns, true, true, true, true},
      {-2s - 1ns, false, false, true, true},  // a backup restored: older
      {-10s, false, false, true, true},      {3597s, true, true, true, true},
      {3598s, true, false, true, false},  // summer time on a FAT drive, within its step
      {3600s, true, false, true, false},  // edited an hour later: a change on ext4
      {-3600s, false, false, true, false},   {-3602s, false, false, true, false},
      {3602s + 1ns, true, true, true, true}, {-3603s, false, false, true, true},
      {7200s, true, true, true, true},       {-24h * 365, false, false, true, true},
  };
  const FileTime output = std::chrono::sys_days(std::chrono::year(2024) / 3 / 31) + 1h;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::chrono::duration<double>(c.source_ahead).count());
    const FileTime source = output + c.source_ahead;
    EXPECT_EQ(SourceIsNewer(source, output, OutputTimes::kUtc), c.newer);
    EXPECT_EQ(SourceIsNewer(source, output, OutputTimes::kLocal), c.newer_fat);
    EXPECT_EQ(TimesDiffer(source, output, OutputTimes::kUtc), c.differ);
    EXPECT_EQ(TimesDiffer(source, output, OutputTimes::kLocal), c.differ_fat);
  }
}

TEST(FileTimeRules, TimesFarApartDoNotOverflow) {
  const FileTime early = std::chrono::sys_days(std::chrono::year(1700) / 1 / 1);
  const FileTime late = std::chrono::sys_days(std::chrono::year(2250) / 1 / 1);
  EXPECT_TRUE(SourceIsNewer(late, early, OutputTimes::kUtc));
  EXPECT_FALSE(SourceIsNewer(early, late, OutputTimes::kUtc));
  EXPECT_TRUE(TimesDiffer(early, late, OutputTimes::kLocal));
  EXPECT_TRUE(TimesDiffer(late, early, OutputTimes::kLocal));
}

}  // namespace
}  // namespace korvane
