// Texts in the system's code page, for files that other programs write in
// it (a ".m3u" playlist): their bytes to the UTF-8 the program works in, and
// back. Linux systems keep such files in UTF-8, so there both directions
// pass every byte as it is; Windows uses its ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// `bytes` in the system's code page as UTF-8. Windows: every byte is a
// character of the ANSI code page (what the code page leaves undefined
// becomes the system's choice, never a failure). POSIX: `bytes` unchanged,
// even where it is no UTF-8.
std::string FromSystemCodePage(std::string_view bytes);

// `utf8` as bytes of the system's code page. Windows: a character that the
// ANSI code page does not hold as it is becomes its replacement character
// "?", never a look-alike letter; a byte that is no UTF-8 is taken for
// U+FFFD first (so it is "?" in a code page without it). POSIX: `utf8` unchanged.
// FromSystemCodePage(ToSystemCodePage(t)) gives `t` back whenever the code page holds every
// character of `t`.
std::string ToSystemCodePage(std::string_view utf8);

// True when the system's code page holds every character of `utf8` as it
// is, so that ToSystemCodePage keeps it whole (no "?" in place of one).
// POSIX: always true. Windows: false also for a byte that is no UTF-8.
bool FitsSystemCodePage(std::string_view utf8);

}  // namespace korvane
