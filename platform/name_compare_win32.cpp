// Windows names are equal when the user's locale finds them equal ignoring
// case; the hash key is that locale's sort key under the same flags, so an
// index answers what a walk with the comparison answers (the comparison finds
// "ß" equal to "SS", which no per-character case mapping does).
#include <functional>
#include <string>
#include <string_view>

#include "platform/name_compare.h"
#include "platform/win32_support.h"

namespace korvane {
namespace {

constexpr DWORD kFlags = NORM_IGNORECASE;

}  // namespace

bool SameFileName(std::string_view a, std::string_view b) {
  const std::wstring wa = Widen(a);
  const std::wstring wb = Widen(b);
  return ::CompareStringEx(LOCALE_NAME_USER_DEFAULT, kFlags, wa.data(), static_cast<int>(wa.size()),
                           wb.data(), static_cast<int>(wb.size()), nullptr, nullptr,
                           0) == CSTR_EQUAL;
}

std::string FileNameKey(std::string_view name) {
  const std::wstring wide = Widen(name);
  // An empty source is an error for LCMapStringEx; every empty name has the
  // same (empty) key.
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  const int size = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_SORTKEY | kFlags, wide.data(),
                                   length, nullptr, 0, nullptr, nullptr, 0);
  // Should the mapping fail, one shared key keeps the index consistent (it
  // then confirms every candidate with the comparison).
  if (size <= 0) return {};
  // With LCMAP_SORTKEY the destination is bytes, and its size is in bytes.
  std::string key(static_cast<std::size_t>(size), '\0');
  ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_SORTKEY | kFlags, wide.data(), length,
                  reinterpret_cast<LPWSTR>(key.data()), size, nullptr, nullptr, 0);
  return key;
}

std::size_t FileNameHash(std::string_view name) {
  return std::hash<std::string>{}(FileNameKey(name));
}

}  // namespace korvane
