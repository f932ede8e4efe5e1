// What the file services of every OS share: the temporary names.
#include <cstdio>
#include <string>

#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/random.h"

namespace korvane {

std::string TemporarySibling(const std::string& path) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(SystemRandom()));
  return std::string(FolderPart(path)) + ".korvane-" + digits + ".tmp";
}

}  // namespace korvane
