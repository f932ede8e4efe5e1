// The time rule of an update, the same on every system.
#include "platform/file_time.h"

#include <cstdint>

namespace korvane {

bool SourceIsNewer(FileTime source, FileTime output) {
  if (source <= output) return false;
  // In unsigned arithmetic, so that times far apart cannot overflow.
  const std::uint64_t ahead = static_cast<std::uint64_t>(source.time_since_epoch().count()) -
                              static_cast<std::uint64_t>(output.time_since_epoch().count());
  constexpr std::uint64_t kSecond = 1'000'000'000;
  if (ahead <= 2 * kSecond) return false;
  return ahead < 3598 * kSecond || ahead > 3602 * kSecond;
}

}  // namespace korvane
