// What the platform tests need beside tests/support/system.h: an expectation
// with one column per system as a member of a table row, the code of an
// IoError that a call throws, and the few disk changes a test makes behind
// the file service's back (portably, through std::filesystem).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/io_error.h"
#include "tests/support/system.h"

namespace korvane::testing {

// One expectation, as each system has it.
template <typename T>
struct BySystem {
  T posix;
  T windows;
  const T& Get() const { return kWindows ? windows : posix; }
};

// The IoError code that `action` throws, or -1 when it throws none.
template <typename Action>
int CodeThrownBy(Action action) {
  try {
    action();
  } catch (const IoError& e) {
    return e.code();
  }
  return -1;
}

inline std::filesystem::path FsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Clears (or gives back) the write bits: a read-only file on both systems
// (on Windows the read-only attribute).
inline void MakeReadOnly(const std::string& path, bool read_only = true) {
  using std::filesystem::perms;
  std::filesystem::permissions(
      FsPath(path), perms::owner_write | perms::group_write,
      read_only ? std::filesystem::perm_options::remove : std::filesystem::perm_options::add);
}

// A modification time in whole 100 ns steps since the file-time clock's
// epoch, the finest step that both systems keep.
using FileTime = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

inline void SetModificationTime(const std::string& path, FileTime t) {
  std::filesystem::last_write_time(
      FsPath(path), std::filesystem::file_time_type(
                        std::chrono::duration_cast<std::filesystem::file_time_type::duration>(t)));
}

inline FileTime ModificationTime(const std::string& path) {
  return std::chrono::duration_cast<FileTime>(
      std::filesystem::last_write_time(FsPath(path)).time_since_epoch());
}

}  // namespace korvane::testing
