// Path pieces of the platform: the separator between folder names and the
// characters that end a folder part. Paths are UTF-8 texts everywhere inside.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// "\" on Windows, "/" on POSIX systems.
char PathSeparator();

// True for the separator, and on Windows also for ":" (after a drive letter).
// Used where a name's folder part ends: extensions, stems, file-name parts.
bool IsPathDelimiter(char c);

// `folder` with the separator appended unless it ends in one already (the
// empty text becomes the separator alone).
std::string WithTrailingSeparator(std::string folder);

// The part of `path` after its last path delimiter: the whole text when it
// has none.
std::string_view FileNamePart(std::string_view path);

// Windows builds only: `path` as the system's UTF-16 form, for a library that
// opens files by a wide name (TagLib). An absolute path gets the long-path
// form, so that paths past 260 characters open; what is shown, logged and
// saved stays the UTF-8 text.
std::wstring SystemWidePath(const std::string& path);

}  // namespace korvane
