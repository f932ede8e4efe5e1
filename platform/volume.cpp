// The rules that tell FAT and exFAT by a file-system name or a boot sector,
// shared by both bodies of IsOnFatFileSystem.
#include <array>
#include <string>
#include <string_view>

#include "platform/volume.h"

namespace korvane {
namespace {

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool Holds(std::string_view bytes, std::size_t offset, std::string_view label) {
  return bytes.size() >= offset + label.size() && bytes.substr(offset, label.size()) == label;
}

}  // namespace

bool IsFatFileSystemName(std::string_view name) {
  std::string lower = AsciiLower(name);
  // A FUSE file system's type in the mount table is "fuse.<subtype>" or
  // "fuseblk.<subtype>".
  for (std::string_view fuse : {std::string_view("fuse."), std::string_view("fuseblk.")}) {
    if (lower.starts_with(fuse)) lower.erase(0, fuse.size());
  }
  constexpr std::array<std::string_view, 7> kNames = {"fat",  "fat12", "fat16", "fat32",
                                                      "vfat", "msdos", "exfat"};
  for (std::string_view n : kNames) {
    if (lower == n) return true;
  }
  return false;
}

bool IsFatBootSector(std::string_view sector) {
  if (sector.size() < 512 || sector[510] != '\x55' || sector[511] != '\xAA') return false;
  return Holds(sector, 3, "EXFAT   ") || Holds(sector, 54, "FAT12   ") ||
         Holds(sector, 54, "FAT16   ") || Holds(sector, 82, "FAT32   ");
}

}  // namespace korvane
