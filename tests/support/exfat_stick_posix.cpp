// The exFAT stick of the POSIX tests: an image on a loop device, mounted
// with exfat-fuse.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "tests/support/exfat_stick.h"

namespace korvane::testing {

// Sets up and takes down the stick through shell commands. Mount makes the image, attaches it to a
// loop device and mounts that, and returns at the first step that fails with the reason as text.
// The constructor takes an empty reason as mounted, and the destructor undoes just what device_
// and mounted_ record.
bool ShellCommand(const std::string& command, std::string* out) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) text += buffer.data();
  const int status = ::pclose(pipe);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (out != nullptr) *out = text;
  return status == 0;
}

ExfatStick::ExfatStick(std::string image, std::string dir)
    : image_(std::move(image)), dir_(std::move(dir)) {
  missing_ = Mount();
  mounted_ = missing_.empty();
}

std::string ExfatStick::Mount() {
  if (::geteuid() != 0) return "mounting needs root";
  if (!ShellCommand("command -v mount.exfat-fuse && command -v mkfs.exfat && command -v losetup") ||
      ::access("/dev/fuse", R_OK | W_OK) != 0) {
    return "no exfat-fuse, exfatprogs or /dev/fuse";
  }
  std::filesystem::create_directories(dir_);
  std::string out;
  if (!ShellCommand("truncate -s 8M '" + image_ + "' && mkfs.exfat '" + image_ + "'", &out)) {
    return "mkfs.exfat: " + out;
  }
  if (!ShellCommand("losetup -f --show '" + image_ + "'", &device_)) {
    std::string why = "losetup: " + device_;
    // On failure device_ holds the error text of losetup, not a device, and the destructor would
    // pass it to losetup -d.
    device_.clear();
    return why;
  }
  // When this fails device_ stays set, so the destructor still detaches the loop device though
  // nothing was mounted.
  if (!ShellCommand("mount.exfat-fuse '" + device_ + "' '" + dir_ + "'", &out)) {
    return "mount.exfat-fuse: " + out;
  }
  return {};
}

ExfatStick::~ExfatStick() {
  if (mounted_) ShellCommand("fusermount -u '" + dir_ + "' || umount '" + dir_ + "'");
  if (!device_.empty()) ShellCommand("losetup -d '" + device_ + "'");
}

}  // namespace korvane::testing
