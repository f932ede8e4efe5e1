// Windows path pieces: "\" separates folder names, and ":" ends the drive
// part of a name such as D:file.
#include "platform/path.h"

#include "platform/win32_support.h"

namespace korvane {

char PathSeparator() { return '\\'; }

bool IsPathDelimiter(char c) { return c == '\\' || c == ':'; }

std::wstring SystemWidePath(const std::string& path) { return WidenPath(path); }

}  // namespace korvane
