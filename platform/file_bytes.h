// Whole files as bytes, for the files that the run rewrites instead of
// copying them (playlists): read one whole, write a new one whole. The run
// receives this seam beside the file services, so tests can record its calls
// and make them fail.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace korvane {

class FileBytes {
 public:
  virtual ~FileBytes() = default;
  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Every byte of the file `path`, links followed. nullopt when it cannot be
  // read: nothing there, a folder, no regular file (a FIFO, a socket or a
  // device is never opened for reading, so it cannot block the call), access
  // denied, a read error.
  virtual std::optional<std::string> Read(const std::string& path) = 0;

  // Makes the new file `path` holding `bytes` (none at all makes an empty
  // file), with the modification time of the file `time_of` and, on POSIX
  // systems, its permission bits within the umask (FileSystem::
  // TakePermissions). `path` must
  // not exist: an existing file, or a link, is never written through. A
  // time that cannot be read, or that the file system refuses, leaves the
  // file with the time it got. kDone
  // when the whole file stands at `path`; kNameRefused when the file system
  // refuses the name (IsNameRefusal); kDiskFull when it has no room for the
  // file (IsDiskFull); kFailed for every other failure (an existing item at
  // `path`, a missing folder). After a failure nothing is left at `path`. Nothing here brings the
  // data to the disk: the file is meant to be put in place by FileSystem::ReplaceFile, which does.
  [[nodiscard]] virtual FileOutcome Create(const std::string& path, std::string_view bytes,
                                           const std::string& time_of) = 0;
};

// The real whole-file services of this platform.
std::unique_ptr<FileBytes> CreateNativeFileBytes();

}  // namespace korvane
