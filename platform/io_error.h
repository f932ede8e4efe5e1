// The input/output error: a file or folder operation that failed, carrying the
// Windows error code that names the failure on every platform, and its message.
#pragma once

#include <stdexcept>
#include <string>

namespace korvane {

// Windows error codes that the program reports or reacts to. Every platform
// maps its own failures onto these numbers, so messages read the same everywhere.
namespace win_error {
inline constexpr int kFileNotFound = 2;  // opening a file that does not exist
inline constexpr int kPathNotFound = 3;  // a folder on the way does not exist
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;       // also: the item is read-only, or is a folder
inline constexpr int kSharingViolation = 32;  // another open handle holds the file
inline constexpr int kDiskFull = 112;
inline constexpr int kAlreadyExists = 183;  // a file or folder of that name exists
}  // namespace win_error

class IoError : public std::runtime_error {
 public:
  explicit IoError(int code);

  int code() const noexcept { return code_; }

  // The text shown for a code: 2 "The specified file was not found",
  // 3 "The system cannot find the path specified", 4 "Too many open files",
  // 5 "File access denied", 100 "Read beyond end of file", 101 "Disk full",
  // 106 "Invalid numeric input"; any other code "I/O error <code>".
  static std::string MessageFor(int code);

 private:
  int code_;
};

}  // namespace korvane
