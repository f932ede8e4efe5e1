// The file services the program needs, behind one interface that the engine,
// the conversion and the settings receive. Tests wrap the real one to record
// calls or make chosen calls fail (a permission failure cannot be made on disk
// when the tests run as root).
//
// Attribute words use Windows' bit values on every platform. On Windows they
// are the system's own words, every bit as the file system keeps it; a
// symbolic link or junction that stands for a folder carries kLink (the
// reparse-point bit) and kFolder. On POSIX systems an item's attributes are
// made from the item and, for a symbolic link, from what it points to:
//   1    read-only  the item's owner write bit is clear (never for a link)
//   2    hidden     the name begins with "." ("." and ".." excepted)
//   16   folder     the item is a folder, or a link that points to a folder
//   32   archive    every item that is not a folder
//   1024 link       the item itself is a symbolic link
// Bits 4 (system) and the others are never set on POSIX.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text_file.h"

namespace korvane {

namespace attr {
inline constexpr std::uint32_t kReadOnly = 1;
inline constexpr std::uint32_t kHidden = 2;
inline constexpr std::uint32_t kSystem = 4;
inline constexpr std::uint32_t kFolder = 16;
inline constexpr std::uint32_t kArchive = 32;
inline constexpr std::uint32_t kLink = 1024;
}  // namespace attr

// Which folder a path leads to, so that a walk can tell when a link brings it
// back to a folder already on its way (device and inode on POSIX, volume
// serial number and file index on Windows).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FolderItem {
  std::string name;
  std::uint32_t attributes = 0;
  // The folder that the item leads to; set only when `attributes` has kFolder.
  FileIdentity identity;
};

// What a folder listing found.
enum class ListResult {
  kListed,      // the folder was enumerated; `items` holds every name
  kMissing,     // no folder there: nothing at the path, a file, or a folder
                // that vanished while it was read. Not an error.
  kUnreadable,  // the folder exists but cannot be enumerated: access denied,
                // an input/output error, a name too long for the system
};

enum class ListDetail {
  kAll,         // every attribute bit of the table above
  kFolderBits,  // only kFolder, kArchive and kLink, and identity; cheaper
  kWalk,        // as kFolderBits, but "." and ".." come with an empty identity:
                // a walk passes over them, and each would cost a stat call
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // Replaces `items` with every name of `folder` in the order the system
  // returns them, "." and ".." included. Anything but kListed leaves `items`
  // empty; kMissing and kUnreadable tell a folder that is not there from one
  // that is there but cannot be read (the second must never be taken for an
  // empty folder). A link to a folder is listed as the folder it points to.
  // The folder is named without a trailing separator; the empty text names
  // the root of the file system (the scan root of "/"), and on Windows "D:"
  // the root of drive D (which lists no "." or ".."). Windows: no folder, a
  // file, or an invalid name is kMissing; access denied or an input/output
  // error is kUnreadable.
  virtual ListResult ListFolder(const std::string& folder, ListDetail detail,
                                std::vector<FolderItem>& items) = 0;

  // Attributes of the item at `path` itself (a link is reported as a link,
  // with kFolder when it points to a folder); nullopt when there is none.
  virtual std::optional<std::uint32_t> Attributes(const std::string& path) = 0;

  // Identity of the folder that `path` leads to (links followed); nullopt
  // when `path` does not lead to a folder.
  virtual std::optional<FileIdentity> FolderIdentity(const std::string& path) = 0;

  // The absolute path with every link and "." or ".." resolved; nullopt when
  // the path does not exist.
  virtual std::optional<std::string> CanonicalPath(const std::string& path) = 0;

  // True when `path` names an existing item that is not a folder; a link is
  // judged by what it points to (a dangling link is not an existing item).
  virtual bool FileExists(const std::string& path) = 0;

  // Creates one folder; its parent must exist. Throws IoError: 3 when the
  // parent is missing, 183 when a file or folder of that name exists, 5 when
  // access is denied; on Windows any other code straight from the system
  // (123 an invalid name, 206 a name too long).
  virtual void CreateFolder(const std::string& path) = 0;

  // Deletes a file, or a link itself (never what it points to). False when it
  // cannot be deleted: missing, a folder, read-only, or no access.
  virtual bool DeleteFile(const std::string& path) = 0;

  // Removes an empty folder. False when it is missing, not empty or not
  // removable. A link is not removed by this call.
  virtual bool RemoveFolder(const std::string& path) = 0;

  // Sets an item's attributes. Windows keeps the word as it is given (the
  // folder and link bits are the system's to set). POSIX keeps only the
  // read-only bit: with kReadOnly the owner write bit is cleared, without it
  // (32, say) the owner write bit is given back. Never follows a link: a
  // link's attributes are its own. False when the item is missing or cannot
  // be changed.
  virtual bool SetAttributes(const std::string& path, std::uint32_t attributes) = 0;

  // Copies the file `from` to `to`, replacing an existing file `to`. The copy
  // is made under a temporary name in the target folder and renamed over the
  // target only when complete, so a failure never leaves a partial target.
  // It keeps the source's modification time (and on Windows its attributes,
  // as the system's copy does).
  // False when it fails: source unreadable, target read-only or a folder, the
  // disk full, the target folder missing.
  virtual bool CopyFile(const std::string& from, const std::string& to) = 0;

  // Creates (or replaces) a text file for writing. Throws IoError: 3 when the
  // folder does not exist, 5 when access is denied or `path` is a folder or a
  // read-only file (which keeps its content), 32 when another writer holds
  // the file. A device such as /dev/null (NUL on Windows) is written to as it
  // is.
  virtual std::unique_ptr<TextWriter> CreateTextFile(const std::string& path) = 0;

  // Opens an existing text file for reading. Throws IoError: 2 when it does
  // not exist (3 on Windows when its folder does not exist either), 5 when
  // access is denied or it is a folder; on Windows 32 when a program holds it
  // open for writing without letting others read (our writers let them).
  virtual std::unique_ptr<TextReader> OpenTextFile(const std::string& path) = 0;
};

// The real file services of this platform.
std::unique_ptr<FileSystem> CreateNativeFileSystem();

}  // namespace korvane
