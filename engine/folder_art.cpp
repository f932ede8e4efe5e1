// The folder-art test (see the header).
#include "engine/folder_art.h"

#include <array>
#include <string_view>

namespace korvane {
namespace {

// Tells folder art by the file name alone: IsFolderArt wants a known picture extension, then a
// stem that is one of three words or begins with a fixed prefix, all compared ignoring ASCII case.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool IsFolderArt(std::string_view name) {
  // The last dot splits the name, so "cover.old.jpg" has the stem "cover.old" and is no folder
  // art.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view stem = name.substr(0, dot);
  const std::string_view ext = name.substr(dot);
  constexpr std::array<std::string_view, 3> kExtensions = {".jpg", ".jpeg", ".png"};
  bool picture = false;
  for (std::string_view e : kExtensions) picture = picture || SameIgnoringAsciiCase(ext, e);
  if (!picture) return false;
  constexpr std::array<std::string_view, 3> kStems = {"cover", "folder", "front"};
  for (std::string_view s : kStems) {
    if (SameIgnoringAsciiCase(stem, s)) return true;
  }
  constexpr std::string_view kPrefix = "albumart";
  // Whatever follows the prefix is accepted: "AlbumArt_Small.jpg" passes on its first eight
  // letters.
  return stem.size() >= kPrefix.size() &&
         SameIgnoringAsciiCase(stem.substr(0, kPrefix.size()), kPrefix);
}

}  // namespace korvane
