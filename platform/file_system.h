// The file services the program needs, behind one interface that the engine,
// the conversion and the settings receive. Tests wrap the real one to record
// calls or make chosen calls fail (a permission failure cannot be made on disk
// when the tests run as root).
//
// Attribute words use Windows' bit values on every platform. On Windows they
// are the system's own words, every bit as the file system keeps it; a
// symbolic link or junction that stands for a folder carries kLink (the
// reparse-point bit) and kFolder. A reparse point that is no link (a cloud
// file's placeholder, a deduplicated file) is the file or folder it holds:
// its reparse-point bit is not reported. On POSIX systems an item's attributes are
// made from the item and, for a symbolic link, from what it points to:
//   1    read-only  the item's owner write bit is clear (never for a link)
//   2    hidden     the name begins with "." ("." and ".." excepted)
//   16   folder     the item is a folder, or a link that points to a folder
//   32   archive    every item that is not a folder
//   64   device     the item, or what a link points to, is neither a regular
//                   file nor a folder: a FIFO, a socket, a device
//   1024 link       the item itself is a symbolic link
// Bits 4 (system) and the others are never set on POSIX. The cheap listings
// (ListDetail::kFolderBits, kWalk) never set bit 64.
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
inline constexpr std::uint32_t kDevice = 64;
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

// What became of a call that puts a file or folder at a name.
enum class FileOutcome {
  kDone,
  // The file system cannot hold the name (IsNameRefusal in
  // platform/io_error.h: a character that FAT or exFAT refuses, a name or
  // path too long). Nothing was made at the name.
  kNameRefused,
  kFailed,  // any other failure
};

// What became of a DeleteFile call.
enum class DeleteOutcome {
  kDeleted,
  kFailed,  // missing, a folder, read-only, no access
  // A link that this system cannot remove without removing what it points
  // to: under Wine a Unix symbolic link seen through a drive opens as its
  // target, and every way of deleting it deletes the target. Nothing was
  // deleted. POSIX never answers it.
  kSkippedLink,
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

  // Creates one folder; its parent must exist. kDone when it was made;
  // kNameRefused when the file system cannot hold its name (the failure's
  // code is 123 or 206, IsNameRefusal), and nothing was made. Every other
  // failure throws IoError, so kFailed is never returned: 3 when the parent
  // is missing, 183 when a file or folder of that name exists, 5 when access
  // is denied, 112 when the disk is full.
  [[nodiscard]] virtual FileOutcome CreateFolder(const std::string& path) = 0;

  // Deletes a file, or a link itself (never what it points to). kFailed when
  // it cannot be deleted: missing, a folder, read-only, or no access;
  // kSkippedLink for a link that can only be deleted with its target, which
  // is then left as it is.
  virtual DeleteOutcome DeleteFile(const std::string& path) = 0;

  // Removes an empty folder. False when it is missing, not empty or not
  // removable. A link is not removed by this call.
  virtual bool RemoveFolder(const std::string& path) = 0;

  // Sets an item's attributes. Windows keeps the word as it is given (the
  // folder and link bits are the system's to set). POSIX keeps only the
  // read-only bit: with kReadOnly the owner write bit is cleared, without it
  // (32, say) the owner write bit is given back. Never follows a link: a
  // link's attributes are its own. False when the item is missing or cannot
  // be changed, and for a link whose own attributes cannot be reached (the
  // links of kSkippedLink): what it points to keeps its attributes.
  virtual bool SetAttributes(const std::string& path, std::uint32_t attributes) = 0;

  // Copies the file `from` to `to`, replacing an existing file `to`. The copy
  // is made under a TemporarySibling name and put in place as ReplaceFile
  // does, so neither a failure nor a crash ever leaves a partial file at `to`.
  // The copy keeps the source's modification time and its permission bits
  // (on Windows: its attributes); a file system that refuses them (one
  // without permission bits, such as FAT) gets the copy all the same. The
  // temporary file is never read-only: a crash leaves one that the next run
  // can delete. It fails with the source missing, unreadable or not a
  // regular file (a FIFO, a socket or a device is never opened for reading,
  // so it cannot block the copy), the target read-only or a folder, the disk
  // full, the target folder missing; a failure leaves no temporary file.
  // kDone when the copy is in place. kNameRefused when the file system
  // refuses the name `to` (the create or the final rename fails with a code
  // for which IsNameRefusal holds); kFailed for every other failure.
  [[nodiscard]] virtual FileOutcome CopyFile(const std::string& from, const std::string& to) = 0;

  // Puts the finished file `from` (written under a TemporarySibling name of
  // `to`) in place of `to` in one step: its content is on the disk before
  // the rename, so even a power cut leaves at `to` the old file or the whole
  // new one, never a part. Refuses, renaming nothing and leaving `from` to
  // the caller, when `from` is missing, not a regular file or empty (a writer
  // that wrote nothing has made no file), or when `to` is a folder or a
  // read-only file. A link at `to` is replaced itself, never its target.
  // kDone when `from` now stands at `to`; kNameRefused when the rename
  // fails because the file system refuses the name `to` (IsNameRefusal);
  // kFailed for every other refusal or failure.
  [[nodiscard]] virtual FileOutcome ReplaceFile(const std::string& from, const std::string& to) = 0;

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

// A path in the folder of `path` (so that a rename over `path` stays on one
// volume) for a file that is written there and then renamed over `path`:
// ".korvane-<process id>-<n>.tmp", n counting up within the process, so two
// calls never give the same name and two running programs never meet. Its
// extension is ".tmp": no track's output is ever named so, and a run that
// finds one left by a crash deletes it as an output file without a source.
// Looks at nothing on the disk and creates nothing.
std::string TemporarySibling(const std::string& path);

// The real file services of this platform.
std::unique_ptr<FileSystem> CreateNativeFileSystem();

}  // namespace korvane
