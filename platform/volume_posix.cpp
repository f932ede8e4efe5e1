// Linux: which file system holds a folder, from statfs and, for FUSE, from
// the mount table and the first sector of what is mounted.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/mount_table_posix.h"
#include "platform/unique_fd_posix.h"
#include "platform/volume.h"

namespace korvane {
namespace {

// The kernel's own file-system types (linux/magic.h).
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kFuseMagic = 0x65735546;

// Only a block device or an image file is opened: a source that names a
// terminal or a FIFO is never touched.
bool StartsFatFileSystem(const std::string& source) {
  const auto readable = [](const struct stat& st) {
    return S_ISBLK(st.st_mode) || S_ISREG(st.st_mode);
  };
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0 || !readable(st)) return false;
  UniqueFd device(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!device.valid() || ::fstat(device.get(), &st) != 0 || !readable(st)) return false;
  std::string sector(512, '\0');
  return ::pread(device.get(), sector.data(), sector.size(), 0) ==
             static_cast<ssize_t>(sector.size()) &&
         IsFatBootSector(sector);
}

}  // namespace

bool IsOnFatFileSystem(const std::string& folder) {
  struct statfs fs {};
  struct stat st {};
  if (::statfs(folder.c_str(), &fs) != 0 || ::stat(folder.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return false;
  }
  const long type = static_cast<long>(fs.f_type);
  if (type == kMsdosMagic || type == kExfatMagic) return true;
  if (type != kFuseMagic) return false;
  const std::optional<Mount> mount = MountOf(st.st_dev);
  if (!mount) return false;
  return IsFatFileSystemName(mount->type) || StartsFatFileSystem(mount->source);
}

}  // namespace korvane
