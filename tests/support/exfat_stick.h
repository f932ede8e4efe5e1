// An exFAT file system of the test's own, mounted through FUSE (exfat-fuse
// on a loop device, the way many sticks are mounted on Linux): a real
// output that refuses the names FAT cannot hold. Linux only, and only where
// the test may mount one (root, exfat-fuse, exfatprogs, a loop device and
// /dev/fuse); elsewhere it is not there and says why, and the test skips.
#pragma once

#include <string>

namespace korvane::testing {

class ExfatStick {
 public:
  // An image of 8 MiB at `image`, mounted at the folder `dir` (made here).
  ExfatStick(std::string image, std::string dir);
  // Unmounts it and lets the loop device go, in reverse.
  ~ExfatStick();
  ExfatStick(const ExfatStick&) = delete;
  ExfatStick& operator=(const ExfatStick&) = delete;

  // Empty when the stick is mounted; else why it is not.
  const std::string& missing() const { return missing_; }
  const std::string& dir() const { return dir_; }

 private:
  // Why it could not be mounted; empty when it is.
  std::string Mount();

  std::string image_;
  std::string dir_;
  std::string device_;
  std::string missing_;
  bool mounted_ = false;
};

// The standard output and error of a shell command, its last line ends
// dropped; true when it ended with 0.
bool ShellCommand(const std::string& command, std::string* out = nullptr);

}  // namespace korvane::testing
