// POSIX random source: getrandom, which blocks only until the kernel's pool
// is first filled at boot.
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/random.h"

namespace korvane {

std::uint64_t SystemRandom() {
  std::uint64_t value = 0;
  while (true) {
    const ssize_t n = ::getrandom(&value, sizeof value, 0);
    if (n == static_cast<ssize_t>(sizeof value)) return value;
    if (n < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "getrandom");
  }
}

}  // namespace korvane
