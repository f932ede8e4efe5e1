// The time rules of an update, the same on every system.
#include "platform/file_time.h"

#include <cstdint>

namespace korvane {
namespace {

constexpr std::uint64_t kSecond = 1'000'000'000;

// How far `later` is past `earlier` (later >= earlier), in unsigned
// arithmetic, so that times far apart cannot overflow.
std::uint64_t Ahead(FileTime later, FileTime earlier) {
  return static_cast<std::uint64_t>(later.time_since_epoch().count()) -
         static_cast<std::uint64_t>(earlier.time_since_epoch().count());
}

bool Changed(std::uint64_t ahead, OutputTimes times) {
  if (ahead <= 2 * kSecond) return false;
  return times == OutputTimes::kUtc || ahead < 3598 * kSecond || ahead > 3602 * kSecond;
}

}  // namespace

bool SourceIsNewer(FileTime source, FileTime output, OutputTimes times) {
  return source > output && Changed(Ahead(source, output), times);
}

bool TimesDiffer(FileTime source, FileTime output, OutputTimes times) {
  return source >= output ? Changed(Ahead(source, output), times)
                          : Changed(Ahead(output, source), times);
}

}  // namespace korvane
