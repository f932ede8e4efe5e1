// A file that the program makes for itself in a folder that other users may
// write to (the output tree, a shared folder): created new, never through a
// link, under a name nobody can foresee, and held open while the tools write
// it, so that nobody can put another file, or a link, in its place for them.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// Made by FileSystem::CreateHeldFile. Destroying it closes the file, which
// stays where it is (to be renamed or deleted by its path).
class HeldFile {
 public:
  virtual ~HeldFile() = default;
  HeldFile() = default;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Where the file stands.
  virtual const std::string& path() const = 0;

  // What a tool's command line names the file by. POSIX: "/dev/fd/3", the
  // open file itself, which a tool started with this file (ProcessRunner)
  // gets as its descriptor 3, so that no name in the folder is looked up
  // again. Windows: its path, which the tool opens itself: while the file is
  // held nobody can delete or rename it, and making a link takes a
  // privilege that users do not have.
  virtual std::string NameForTool() const = 0;

  // The open file, for the platform's own bodies (the process runners, the
  // tag streams): the descriptor on POSIX systems (open for reading and
  // writing); on Windows the HANDLE, open for reading only.
  virtual std::intptr_t NativeHandle() const = 0;

  // True when a block written at the file's end fails because the file
  // system has no room left (POSIX ENOSPC or EDQUOT; Windows 112 or 39).
  // No tool's exit status tells that its write failed for want of room, so
  // this is asked once a tool writing the file has failed. When there is
  // room, the file grows by that block.
  virtual bool OutOfRoom() = 0;
};

}  // namespace korvane
