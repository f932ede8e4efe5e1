// Windows path pieces: "\" separates folder names, and ":" ends the drive
// part of a name such as D:file.
#include "platform/path.h"

#include <system_error>

#include "platform/win32_support.h"

namespace korvane {

char PathSeparator() { return '\\'; }

bool IsPathDelimiter(char c) { return c == '\\' || c == ':'; }

std::string_view FolderPart(std::string_view path) {
  return path.substr(0, path.find_last_of("\\/") + 1);  // npos + 1 is 0: a bare name
}

std::string AbsolutePath(const std::string& path) {
  const std::wstring wide = Widen(path);
  std::wstring full(MAX_PATH, L'\0');
  while (true) {
    const DWORD n =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) {
      throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                              "GetFullPathNameW");
    }
    if (n < full.size()) {
      full.resize(n);
      return Narrow(full);
    }
    full.resize(n);  // the size it needs, its terminating null included
  }
}

std::wstring SystemWidePath(const std::string& path) { return WidenPath(path); }

}  // namespace korvane
