// What differs between the systems the tests run on, so that a table of
// cases can carry one expected column per system instead of two copies.
#pragma once

#include <string>

namespace korvane::testing {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// The expected value of this system.
template <class T>
T PerSystem(T posix, T windows) {
  return kWindows ? windows : posix;
}

// `name` as a program file of this system: "tool" on POSIX, "tool.exe" on
// Windows.
inline std::string ProgramFile(const std::string& name) { return kWindows ? name + ".exe" : name; }

// `path` written with "/" turned into this system's separator.
inline std::string Native(std::string path) {
  if (kWindows) {
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
  }
  return path;
}

}  // namespace korvane::testing
