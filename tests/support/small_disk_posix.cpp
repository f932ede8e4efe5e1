// The small disk of the POSIX tests: a tmpfs mounted by the test itself.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/small_disk.h"

namespace korvane::testing {

// Mounts a tmpfs of the requested size and detaches it again at the end of the object's life.
// Whether the mount worked is remembered solely by `missing_` being empty, which the destructor
// relies on. Fill asks Room for the free space before each write.
SmallDisk::SmallDisk(std::string folder, std::size_t kib) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  const std::string options = "size=" + std::to_string(kib) + "k";
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    missing_ = std::string("a small file system cannot be mounted here (") + std::strerror(errno) +
               "; the test needs root)";
  }
}

SmallDisk::~SmallDisk() {
  // After a failed mount nothing is detached, since whatever is mounted at the folder is not ours.
  if (missing_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
}

void SmallDisk::Resize(std::size_t kib) const {
  const std::string options = "size=" + std::to_string(kib) + "k";
  ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, options.c_str());
}

std::size_t SmallDisk::Room() const {
  struct statvfs st {};
  // A failed query counts as no room, which also ends the loop in Fill.
  if (::statvfs(folder_.c_str(), &st) != 0) return 0;
  return static_cast<std::size_t>(st.f_bavail) * st.f_frsize;
}

void SmallDisk::Fill(std::size_t room) const {
  // O_APPEND makes a second Fill, after a Resize say, add to the file; writing over its start
  // would take no new space.
  const int fd = ::open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  const std::vector<char> block(4096, 'f');
  while (Room() > room) {
    // The last block is cut to fit: with 8192 bytes left and `room` 6000, 2192 are written.
    const std::size_t n = std::min(block.size(), Room() - room);
    if (::write(fd, block.data(), n) <= 0) break;
  }
  ::close(fd);
}

}  // namespace korvane::testing
