// Linux: the mount table's line for a device number.
#include "platform/mount_table_posix.h"

#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace korvane {
namespace {

// A field of /proc/self/mountinfo with its octal escapes (\040 for a blank)
// undone.
std::string Unescaped(const std::string& field) {
  const auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
        octal(field[i + 3])) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

// Its line holds "major:minor" as the third field, and its type and source
// after the " - " separator.
std::optional<Mount> MountOf(dev_t device) {
  std::ifstream table("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id;
    std::string parent;
    std::string numbers;
    fields >> id >> parent >> numbers;
    if (numbers != wanted) continue;
    std::string field;
    while (fields >> field && field != "-") {
    }
    Mount mount;
    fields >> mount.type >> mount.source;
    mount.source = Unescaped(mount.source);
    return mount;
  }
  return std::nullopt;
}

}  // namespace korvane
