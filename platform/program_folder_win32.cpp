// The running program file on Windows, from the running module's own file name.
#include <string>

#include "platform/io_error.h"
#include "platform/program_folder.h"
#include "platform/win32_support.h"

namespace korvane {

std::string ProgramFilePath() {
  // The name may be longer than MAX_PATH: grow until it fits.
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) throw LastIoError();
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    if (buffer.size() >= 32768) throw IoError(win_error::kFilenameTooLong);
    buffer.resize(buffer.size() * 2);
  }
  // A program started by its long-path name reports that form; the path
  // that is shown and logged is the user's.
  return UserForm(buffer);
}

}  // namespace korvane
