// Windows random source: the system's preferred generator of BCrypt.
#include <cstdint>
#include <system_error>

#include "platform/random.h"
#include "platform/win32_support.h"
// After windows.h, which it needs.
#include <bcrypt.h>

namespace korvane {

std::uint64_t SystemRandom() {
  std::uint64_t value = 0;
  const NTSTATUS status = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) {
    throw std::system_error(static_cast<int>(status), std::system_category(), "BCryptGenRandom");
  }
  return value;
}

}  // namespace korvane
