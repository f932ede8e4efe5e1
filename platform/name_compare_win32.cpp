// Windows names are equal when the file system finds them equal: an ordinal
// comparison of their UTF-16 units after each is upper-cased by the system's
// own table (the table NTFS keeps on each volume, and Wine's lookups use). No
// linguistic rule: "ß" is not "SS", and no character is ignored. The hash key
// is the name with each unit upper-cased by the same table.
#include <functional>
#include <string>
#include <string_view>

#include "platform/name_compare.h"
#include "platform/win32_support.h"

namespace korvane {

bool SameFileName(std::string_view a, std::string_view b) {
  const std::wstring wa = Widen(a);
  const std::wstring wb = Widen(b);
  return ::CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

std::string FileNameKey(std::string_view name) {
  std::wstring wide = Widen(name);
  // An empty source is an error for LCMapStringEx; every empty name has the
  // same (empty) key. Without LCMAP_LINGUISTIC_CASING the mapping is the
  // file system's, unit by unit, so the text keeps its length.
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  std::wstring upper(wide.size(), L'\0');
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, upper.data(),
                      length, nullptr, nullptr, 0) != length) {
    // Should the mapping fail, one shared key keeps the index consistent (it
    // then confirms every candidate with the comparison).
    return {};
  }
  return Narrow(upper);
}

std::size_t FileNameHash(std::string_view name) {
  return std::hash<std::string>{}(FileNameKey(name));
}

bool FileNamesIgnoreCase() { return true; }

}  // namespace korvane
