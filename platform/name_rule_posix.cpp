// Linux: how the file system of a folder compares names, by its type, the
// folder's case-folding flag or, for a FUSE file system that names no
// subtype, a probe.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/mount_table_posix.h"
#include "platform/name_rule.h"
#include "platform/path.h"
#include "platform/unique_fd_posix.h"
#include "platform/volume.h"

namespace korvane {
namespace {

// The kernel's file-system types that ignore case (linux/magic.h and the
// drivers' own: ntfs3, cifs, smb2).
constexpr long kIgnoringCase[] = {
    0x4d44,                         // msdos, vfat
    0x2011BAB0,                     // exfat
    0x5346544e,                     // ntfs3
    static_cast<long>(0xFF534D42),  // cifs
    static_cast<long>(0xFE534D42),  // smb2, smb3
    0x517B,                         // smbfs
};
constexpr long kFuseMagic = 0x65735546;
// Set on a folder of ext4 or f2fs whose names ignore case (FS_CASEFOLD_FL,
// which older kernel headers lack).
constexpr unsigned kCaseFoldFlag = 0x40000000;

bool FolderFoldsCase(const std::string& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
  unsigned flags = 0;
  return fd.valid() && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
         (flags & kCaseFoldFlag) != 0;
}

// Makes a file in `folder`, looks it up in capitals, removes it; nullopt
// when the file cannot be made. Its name is one nobody foresees, so what
// answers to the capitals is the file itself (a FUSE file system may give
// one file other inode numbers under other names).
std::optional<bool> ProbeIgnoresCase(const std::string& folder) {
  const std::string path = TemporarySibling(WithTrailingSeparator(folder) + "probe");
  if (!UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600))
           .valid()) {
    return std::nullopt;
  }
  const std::size_t name_at = path.rfind('/') + 1;
  std::string upper = path;
  std::transform(upper.begin() + static_cast<std::ptrdiff_t>(name_at), upper.end(),
                 upper.begin() + static_cast<std::ptrdiff_t>(name_at), [](char c) {
                   return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                 });
  struct stat found {};
  const bool same = ::lstat(upper.c_str(), &found) == 0;
  ::unlink(path.c_str());
  return same;
}

}  // namespace

NameRule NameRuleOf(const std::string& folder) {
  struct statfs fs {};
  struct stat st {};
  if (::statfs(folder.c_str(), &fs) != 0 || ::stat(folder.c_str(), &st) != 0) return NameRule();
  const long type = static_cast<long>(fs.f_type);
  if (std::find(std::begin(kIgnoringCase), std::end(kIgnoringCase), type) !=
      std::end(kIgnoringCase)) {
    return NameRule::FoldingCase();
  }
  if (type == kFuseMagic) {
    const std::optional<Mount> mount = MountOf(st.st_dev);
    if (mount && IsFatFileSystemName(mount->type)) return NameRule::FoldingCase();
    return ProbeIgnoresCase(folder).value_or(false) ? NameRule::FoldingCase() : NameRule();
  }
  return FolderFoldsCase(folder) ? NameRule::FoldingCase() : NameRule();
}

}  // namespace korvane
