// Numbers nobody can foresee, from the system's random source: for names
// that another user must not be able to guess.
#pragma once

#include <cstdint>

namespace korvane {

// 64 bits from the system's cryptographic random source (POSIX getrandom,
// Windows BCryptGenRandom). Throws std::system_error when the system gives
// none, which never happens on a working system.
std::uint64_t SystemRandom();

}  // namespace korvane
