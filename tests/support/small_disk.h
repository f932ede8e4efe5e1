// A small file system of the test's own, to fill up: the full disk that a
// USB stick or a mirror's drive becomes. Linux only, and only where the test
// may mount one (root): a tmpfs of the size asked for. Elsewhere (Wine, an
// ordinary user) it is not there and says why, and the test skips.
#pragma once

#include <cstddef>
#include <string>

namespace korvane::testing {

class SmallDisk {
 public:
  // Mounts a file system of `kib` KiB at `folder` (made if it is missing).
  SmallDisk(std::string folder, std::size_t kib);
  // Unmounts it, lazily: a file still open does not keep it.
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Empty when the disk is mounted; else why it is not.
  const std::string& missing() const { return missing_; }

  // Gives the mounted disk a new size, its files kept.
  void Resize(std::size_t kib) const;
  // Writes a file of its own until at most `room` bytes are left.
  void Fill(std::size_t room = 0) const;
  // The bytes that are left.
  std::size_t Room() const;

 private:
  std::string folder_;
  std::string missing_;
};

}  // namespace korvane::testing
