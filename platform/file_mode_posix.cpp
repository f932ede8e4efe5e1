// The umask is learnt once, without changing it: umask(2) sets as it reads,
// and another thread creating a file meanwhile would get the wrong bits.
#include "platform/file_mode_posix.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace korvane {
namespace {

mode_t ReadUmask() {
  // Linux 4.7 and later show it in the process's status.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:"))
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  // Read at the first file written, before the converters' threads write.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

mode_t ModeForSource(mode_t source) {
  static const mode_t kUmask = ReadUmask();
  return ((source & 0777) & ~kUmask) | S_IWUSR;
}

}  // namespace korvane
