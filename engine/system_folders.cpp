// The systems' folders at a volume's root (see the header).
#include "engine/system_folders.h"

#include <algorithm>
#include <cstddef>

#include "platform/path.h"

namespace korvane {
namespace {

// Decides which names a scan drops at a tree's root. OutputRootNames derives the setting from the
// input's entry list, so that list must be filled first; LeftOutAtRoot then applies the setting to
// one name at a time.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  // Comparing sizes first keeps std::equal from reading past the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

bool IsSystemFolderName(std::string_view name) {
  constexpr std::string_view kNames[] = {
      "System Volume Information", "$RECYCLE.BIN",    "RECYCLER", ".Trashes", ".fseventsd",
      ".Spotlight-V100",           ".TemporaryItems", "LOST.DIR",
  };
  constexpr std::string_view kTrash = ".Trash-";
  // The strict > needs at least one character after the prefix, so a bare ".Trash-" does not
  // match; ".Trashes" fails here at its seventh character and is found in kNames.
  if (name.size() > kTrash.size() && SameIgnoringAsciiCase(name.substr(0, kTrash.size()), kTrash)) {
    return true;
  }
  return std::any_of(std::begin(kNames), std::end(kNames),
                     [&](std::string_view n) { return SameIgnoringAsciiCase(name, n); });
}

bool LeftOutAtRoot(std::string_view name, RootNames which) {
  switch (which) {
    case RootNames::kAll:
      return false;
    case RootNames::kNotSystems:
      return IsSystemFolderName(name);
    case RootNames::kNotSystemsNorAndroid:
      // Case counts here: "android" stays in the scan.
      return IsSystemFolderName(name) || name == kAndroidFolder;
  }
  return false;
}

RootNames OutputRootNames(const EntryList& input, const NameRule& rule) {
  for (std::size_t i = 0; i < input.Count(); ++i) {
    if (!input.IsFolder(i)) continue;
    const std::string_view path = input.Path(i);
    // A path without a separator lies at the root, so an "Android" deeper down does not count.
    if (path.find(PathSeparator()) == std::string_view::npos && rule.Same(path, kAndroidFolder)) {
      return RootNames::kNotSystems;
    }
  }
  return RootNames::kNotSystemsNorAndroid;
}

}  // namespace korvane
