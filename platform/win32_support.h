// Support for the Win32 bodies of the platform layer (only platform/*_win32.cpp
// include this header): the one place where UTF-8 texts become UTF-16 for the
// system and back, where the long-path form is made, where handles are owned
// and where GetLastError becomes the input/output error.
#pragma once

#include <windows.h>
// FileSystem has members of these names; the macros would rename them in the
// bodies that see windows.h. The wide calls are named as such everywhere.
#undef CopyFile
#undef DeleteFile
#undef ReplaceFile

#include <string>
#include <string_view>
#include <utility>

#include "platform/io_error.h"

namespace korvane {

// UTF-8 to UTF-16. A byte sequence that is not UTF-8 becomes U+FFFD; never
// throws for bad input.
std::wstring Widen(std::string_view utf8);

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD; never throws for bad
// input.
std::string Narrow(std::wstring_view utf16);

// A path as the system's wide calls take it. An absolute path (D:\x, or
// \\server\share\x) gets the long-path form (\\?\D:\x, \\?\UNC\server\share\x),
// which lifts the limit of 260 characters; with that form the system no
// longer mends a path, so "/" is turned into "\" and "." or ".." folder
// names are resolved here, by the text. Unlike the system's mending, a name
// keeps its trailing dots and blanks ("Live." is not "Live"). A relative
// path (or one already in the \\?\ form) is only widened. The texts shown,
// logged and saved stay in the user's form: only the calls see this one.
std::wstring WidenPath(const std::string& path);

// True when the system reads the absolute `path` as it is written: at most
// 259 UTF-16 units, and no name that ends in a dot or a blank (the system
// drops them: "R.E.M." would be "R.E.M") or that is a reserved device name
// (NUL, CON, PRN, AUX, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$, with or
// without an extension and in any case: "NUL.flac" would be the device). A
// relative path, or one in the long-path form already, is read as written.
bool ParsedAsWritten(std::wstring_view path);

// A path that the system gave back, perhaps in the long-path form (\\?\D:\x,
// \\?\UNC\server\share\x), in the user's form (D:\x, \\server\share\x), in UTF-8.
std::string UserForm(std::wstring_view path);

// A kernel handle, closed when the owner goes. Both INVALID_HANDLE_VALUE and
// null mean "no handle" (CreateFileW and the process calls use one each).
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  // Closes now; false when CloseHandle failed (its error is in GetLastError),
  // for callers that must report a failed close. True when there was none.
  bool Reset();

 private:
  HANDLE handle_ = nullptr;
};

// A FindFirstFileExW search, ended with FindClose.
class UniqueFindHandle {
 public:
  UniqueFindHandle() = default;
  explicit UniqueFindHandle(HANDLE handle) : handle_(handle) {}
  UniqueFindHandle(UniqueFindHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  UniqueFindHandle& operator=(UniqueFindHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  UniqueFindHandle(const UniqueFindHandle&) = delete;
  UniqueFindHandle& operator=(const UniqueFindHandle&) = delete;
  ~UniqueFindHandle() { Reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void Reset();

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The input/output error for GetLastError(): its code straight from the
// system, the message from the common table.
IoError LastIoError();

}  // namespace korvane
