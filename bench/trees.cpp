// The shape of the benchmark trees and their in-memory form; the same names
// on every platform.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "bench/trees.h"
#include "platform/path.h"

namespace korvane::bench {
namespace {

// `n` in decimal with leading zeros up to `width` digits.
std::string Padded(std::size_t n, int width) {
  std::string digits = std::to_string(n);
  // A number already wider than `width` stays whole: 7 at width 5 gives 00007, while 123456 keeps
  // its six digits.
  if (digits.size() < static_cast<std::size_t>(width)) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  }
  return digits;
}

}  // namespace

TreeShape TreeShape::ForEntries(std::size_t entries) {
  // Rounds to the nearest whole artist: 1000 entries / 111 is about 9.01, so 9 artists and 999
  // entries.
  const auto artists = static_cast<std::size_t>(
      std::llround(static_cast<double>(entries) / static_cast<double>(kEntriesPerArtist)));
  // Below half an artist the rounding gives 0 (50 / 111 is about 0.45), which is raised to 1.
  return TreeShape{artists == 0 ? 1 : artists};
}

void ForEachEntry(const TreeShape& shape,
                  const std::function<void(const std::string& relative, bool folder)>& visit) {
  const char sep = PathSeparator();
  for (std::size_t a = 1; a <= shape.artists; ++a) {
    const std::string artist = "Artist " + Padded(a, 5);
    // The folder must come before its contents: BuildTree creates each one with a plain mkdir,
    // which fails without its parent.
    visit(artist, true);
    for (std::size_t b = 1; b <= TreeShape::kAlbums; ++b) {
      const std::string album =
          artist + sep + "Album " + Padded(b, 2) + " (" + std::to_string(1990 + b) + ")";
      visit(album, true);
      for (std::size_t t = 1; t <= TreeShape::kTracks; ++t) {
        visit(album + sep + Padded(t, 2) + " Track Title " + Padded(t, 2) + ".mp3", false);
      }
    }
  }
}

EntryList RelativeList(const TreeShape& shape, std::string_view track_extension) {
  EntryList list;
  ForEachEntry(shape, [&](const std::string& relative, bool folder) {
    if (folder) {
      list.Add(relative, EntryKind::kFolder, true);
    } else {
      // Cuts at the last dot, so `track_extension` has to bring its own.
      std::string entry = relative.substr(0, relative.rfind('.'));
      entry += track_extension;
      list.Add(entry, EntryKind::kFile, false);
    }
  });
  return list;
}

void RemoveTree(const std::string& path) {
  // Takes file system errors that remove_all would otherwise throw.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace korvane::bench
