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

// The part of `path` up to and including its last folder separator ("/";
// on Windows "\" or "/"), empty for a bare name. Unlike FileNamePart, a ":"
// ends nothing here: it is the folder that holds the item, for a sibling's
// name.
std::string_view FolderPart(std::string_view path);

// `path` made absolute against the current folder, with "." and ".." and
// doubled separators resolved by the text alone: no link is followed and
// nothing needs to exist. A trailing separator stays. POSIX: the current
// folder joined with `path`, lexically normalised. Windows: the system's own
// rules (GetFullPathNameW): "/" becomes "\", "D:x" is taken against drive
// D's current folder, "\x" against the current drive, and a name's trailing
// dots and blanks go. Throws std::system_error when there is no such path
// (the empty text, or the current folder cannot be read).
std::string AbsolutePath(const std::string& path);

// Windows builds only: `path` as the system's UTF-16 form, for a library that
// opens files by a wide name (TagLib). An absolute path gets the long-path
// form, so that paths past 260 characters open; what is shown, logged and
// saved stays the UTF-8 text.
std::wstring SystemWidePath(const std::string& path);

}  // namespace korvane
