// Messages of the input/output error; the same table on every platform.
#include "platform/io_error.h"

namespace korvane {

// The base class is built before code_, so the message is made from the parameter, by a static
// method that needs no finished object.
IoError::IoError(int code) : std::runtime_error(MessageFor(code)), code_(code) {}

std::string IoError::MessageFor(int code) {
  switch (code) {
    case 2:
      return "The specified file was not found";
    case 3:
      return "The system cannot find the path specified";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 100:
      return "Read beyond end of file";
    case 101:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    // A code without its own text keeps its number: kDiskFull (112) reads "I/O error 112", while
    // "Disk full" belongs to 101 alone.
    default:
      return "I/O error " + std::to_string(code);
  }
}

bool IsNameRefusal(int code) {
  return code == win_error::kInvalidName || code == win_error::kFilenameTooLong;
}

bool IsDiskFull(int code) {
  return code == win_error::kDiskFull || code == win_error::kHandleDiskFull;
}

}  // namespace korvane
