// Linux: what the mount table says of the file system a device number
// stands for (statfs tells a FUSE file system only by "FUSE").
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace korvane {

struct Mount {
  std::string type;    // "ext4", "fuseblk", "fuse.sshfs"
  std::string source;  // the device or image, its escapes undone
};

// The mount whose device number is `device`, from /proc/self/mountinfo;
// nullopt when none is listed or the table cannot be read.
std::optional<Mount> MountOf(dev_t device);

}  // namespace korvane
