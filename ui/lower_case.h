// Lower case of Unicode text, for the application title: the simple
// lower-case mapping of the Unicode character database (each character to
// one character), for every script that has case.
#pragma once

#include <string>
#include <string_view>

namespace korvane::ui {

// The lower-case form of `c`; a character without one is its own.
char32_t SimpleLowerCase(char32_t c);

// `text` (UTF-8) with every character in lower case. Bytes that do not form
// a well-formed character are kept as they are.
std::string LowerCase(std::string_view text);

// The length in bytes of the first character of `text` (UTF-8): 0 for an
// empty text, 1 for a byte that does not begin a well-formed character.
std::size_t FirstCharacterLength(std::string_view text);

}  // namespace korvane::ui
