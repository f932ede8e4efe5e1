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
inline constexpr int kHandleDiskFull = 39;    // the disk is full (some writes say so)
inline constexpr int kDiskFull = 112;
inline constexpr int kInvalidName = 123;      // a name the file system cannot hold (FAT: ":", "?")
inline constexpr int kAlreadyExists = 183;    // a file or folder of that name exists
inline constexpr int kFilenameTooLong = 206;  // a name or path longer than the system allows
}  // namespace win_error

// True when a creation failed because of the name it was given, not because
// of the place or the disk: 123 and 206. A drive formatted FAT32 or exFAT
// refuses names that are legal where the collection lives ("Live: 1999");
// such an item is skipped, where a full disk or denied access ends a run.
// The codes are Windows' on every platform (Windows' own come straight from
// GetLastError), so one test serves every body.
bool IsNameRefusal(int code);

// True when a write or a creation failed because the file system has no
// room left: 112, and 39, which Windows gives for some writes. POSIX maps
// ENOSPC and EDQUOT (a quota used up) to 112.
bool IsDiskFull(int code);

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
