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
// Bits 4 (system) and the others are never set on POSIX.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_time.h"
#include "platform/folder_lock.h"
#include "platform/held_file.h"
#include "platform/name_rule.h"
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

// What tells whether a file changed without reading it.
struct FileStat {
  std::uint64_t size = 0;
  FileTime modified{};
  friend bool operator==(const FileStat&, const FileStat&) = default;
};

struct FolderItem {
  std::string name;
  std::uint32_t attributes = 0;
};

// What an entry of a folder is, as a scan learns it from the listing.
enum class EntryKind : std::uint8_t {
  kFile,          // a regular file
  kFolder,        // a folder that is no link
  kFileLink,      // a symbolic link to a regular file
  kFolderLink,    // a symbolic link or junction to a folder; on Windows also
                  // one whose folder is gone (the listing cannot tell)
  kDanglingLink,  // a symbolic link that leads nowhere (POSIX)
  kSpecial,       // a FIFO, a socket or a device, or a link to one: never
                  // opened, as opening one can wait for ever
  kUnknown,       // it is there, but what it is could not be learnt
                  // (access denied, an input/output error)
};

// One name of a folder as a scan lists it; a view into the list it came
// from.
struct ScanItem {
  ScanItem() = default;
  ScanItem(std::string_view item_name, EntryKind item_kind,
           std::optional<FileStat> item_stat = std::nullopt)
      : name(item_name), kind(item_kind), stat(item_stat) {}

  std::string_view name;
  EntryKind kind = EntryKind::kUnknown;
  // The size and modification time of the regular file the entry is or
  // leads to (a link judged by its target), for a scan that asked for them
  // (FolderScan::with_stats); nullopt for every other entry, and where the
  // file vanished before they could be learnt.
  std::optional<FileStat> stat;
};

// The names of one folder, packed into one buffer that a scan reuses from
// folder to folder: a listing of a million names costs no allocation per name,
// and a listing without stats no room for them.
class ScanItems {
 public:
  void push_back(const ScanItem& item) {
    names_.append(item.name);
    ends_.push_back(static_cast<std::uint32_t>(names_.size()));
    kinds_.push_back(item.kind);
    if (item.stat || !stats_.empty()) {
      stats_.resize(kinds_.size() - 1);  // the items before the first stat have none
      stats_.push_back(item.stat);
    }
  }
  // Keeps the room made so far for the next folder.
  void clear() {
    names_.clear();
    ends_.clear();
    kinds_.clear();
    stats_.clear();
  }
  std::size_t size() const { return kinds_.size(); }
  bool empty() const { return kinds_.empty(); }
  // Valid until the list changes.
  ScanItem operator[](std::size_t k) const {
    const std::size_t start = k == 0 ? 0 : ends_[k - 1];
    return ScanItem{std::string_view(names_).substr(start, ends_[k] - start), kinds_[k],
                    k < stats_.size() ? stats_[k] : std::nullopt};
  }
  void SetKind(std::size_t k, EntryKind kind) { kinds_[k] = kind; }
  // Keeps the items for which `keep` holds, in their order.
  template <typename Keep>
  void Filter(Keep keep) {
    ScanItems kept;
    for (std::size_t k = 0; k < size(); ++k) {
      if (keep((*this)[k])) kept.push_back((*this)[k]);
    }
    *this = std::move(kept);
  }

  class Iterator {
   public:
    Iterator(const ScanItems& items, std::size_t k) : items_(&items), k_(k) {}
    ScanItem operator*() const { return (*items_)[k_]; }
    Iterator& operator++() {
      ++k_;
      return *this;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

   private:
    const ScanItems* items_;
    std::size_t k_;
  };
  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, size()); }

 private:
  std::string names_;
  std::vector<std::uint32_t> ends_;  // name k is names_[ends_[k - 1], ends_[k])
  std::vector<EntryKind> kinds_;
  // Empty while no item has a stat; from the first one on, one per item.
  std::vector<std::optional<FileStat>> stats_;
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
  // The file system has no room left (IsDiskFull in platform/io_error.h:
  // ENOSPC or EDQUOT, Windows 112 or 39). Nothing was made at the name.
  kDiskFull,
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

// A folder that ScanFolder leaves open, so that the scans of the folders it
// holds start from it rather than from their whole path (which the system
// would walk name by name). Each body keeps its own kind of handle in it.
class OpenFolder {
 public:
  virtual ~OpenFolder() = default;
};

// One folder as a scan lists it.
struct FolderScan {
  // Set by the caller: each file entry gets its ScanItem::stat too, from the
  // listing where the system gives it (Windows), else by one stat relative
  // to the folder held open (POSIX). Left unset, a scan costs nothing more.
  bool with_stats = false;
  ListResult result{};
  // The folder listed (the one a link leads to); set for kListed only.
  FileIdentity identity;
  // Every name but "." and "..", in the order the system returns them.
  ScanItems items;
  // The folder itself, held open (kListed only, where the body can); freed
  // by the next scan into this object.
  std::unique_ptr<OpenFolder> open;
};

// A scan calls ScanFolder, FolderIdentity and CanonicalPath from several
// threads at once (never with any other call running); every body must bear
// that. The other calls come from one thread at a time.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // Replaces `items` with every name of `folder` in the order the system
  // returns them, "." and ".." included, each with every attribute bit of
  // the table above. Anything but kListed leaves `items` empty; kMissing and
  // kUnreadable tell a folder that is not there from one that is there but
  // cannot be read (the second must never be taken for an empty folder). A
  // link to a folder is listed as the folder it points to. The folder is
  // named without a trailing separator; the empty text names the root of the
  // file system (the scan root of "/"), and on Windows "D:" the root of drive
  // D (which lists no "." or ".."). Windows: no folder, a file, or an invalid
  // name is kMissing; access denied or an input/output error is kUnreadable.
  virtual ListResult ListFolder(const std::string& folder, std::vector<FolderItem>& items) = 0;

  // Lists `folder` (named as for ListFolder; a link to a folder lists the
  // folder it points to) as a scan needs it: each name with its kind, and
  // the folder's own identity. The kind comes from the listing itself where
  // the system gives it (the entry type of readdir, the data of
  // FindNextFileW); only what the listing leaves open costs a call per
  // name: the target of a link, an entry whose type the file system does not
  // report. An entry that vanished meanwhile is left out. A folder whose
  // names can be read but not what they stand for (POSIX: read permission
  // without search permission) lists every name as kUnknown. With
  // `scan.with_stats` each kFile and kFileLink entry also gets its size and
  // modification time (ScanItem::stat): on Windows from the find data (a
  // link's from its target), on POSIX by one fstatat relative to the
  // folder, which follows a link. kMissing and
  // kUnreadable as for ListFolder, with `scan.items` empty. `parent`, when
  // given, is the scan of the folder that holds `folder` (its `open` still
  // set), and `name` the folder's name there: it is opened from there.
  virtual void ScanFolder(const std::string& folder, FolderScan& scan,
                          const FolderScan* parent = nullptr, std::string_view name = {}) = 0;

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

  // Size and modification time of the regular file that `path` leads to (a
  // link is followed); nullopt when it leads to none: nothing there, a
  // dangling link, a folder, a FIFO or a device. The time as the system
  // keeps it: to the nanosecond on POSIX where the file system has them, in
  // 100 ns steps on Windows.
  virtual std::optional<FileStat> Stat(const std::string& path) = 0;

  // Gives the regular file that `path` leads to the modification time
  // `time`, and the access time too (a file system that ignores a change of
  // the one alone, exfat-fuse, keeps both). A file system with coarser
  // times keeps the time rounded to its step (FAT: 2 s). False when there is
  // no such file or the system refuses the change (no access, a file system
  // without times); callers that only keep a source's time ignore that.
  virtual bool SetModificationTime(const std::string& path, FileTime time) = 0;

  // Gives the regular file `path`, written for the file `source`, the
  // source's permission bits within the umask, and the owner's write bit
  // (POSIX), so a private source gives a private output; nothing on Windows,
  // whose files inherit their folder's access. A source or file that cannot
  // be read, or a file system without permission bits, leaves the file as
  // it is.
  virtual void TakePermissions(const std::string& source, const std::string& path) = 0;

  // Copies the regular file `from` into a new file beside it, made and held
  // as CreateHeldFile makes one (exclusively, never through a link, under a
  // name nobody can foresee), and returns it held. The copy holds `from`'s
  // bytes and permission bits, is never read-only, and is not yet flushed
  // to the disk (ReplaceFile does that when it is put in place). Null when
  // `from` is missing, a folder, a FIFO or a device, cannot be read, or the
  // copy cannot be made or written whole (a full disk); no file is left
  // then.
  virtual std::unique_ptr<HeldFile> CopyToTemporary(const std::string& from) = 0;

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

  // Gives the folder `from` the name `to`, in the same folder: a name that
  // the file system takes for the same one in other letters (Windows), so
  // that the folder keeps everything it holds. False when `from` is no
  // folder or the system refuses.
  virtual bool RenameFolder(const std::string& from, const std::string& to) = 0;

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
  // for which IsNameRefusal holds); kDiskFull when a write, the flush or the
  // create fails for want of room; kFailed for every other failure.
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
  // kDiskFull when the flush or the rename fails for want of room; kFailed
  // for every other refusal or failure.
  [[nodiscard]] virtual FileOutcome ReplaceFile(const std::string& from, const std::string& to) = 0;

  // Creates a new empty file in the folder of `beside` under a
  // TemporarySibling name and holds it open for reading and writing (see
  // HeldFile). The file is made by this call or not at all: an item already
  // at the name, a link included, is never opened or followed (POSIX
  // O_CREAT|O_EXCL|O_NOFOLLOW; Windows CREATE_NEW with
  // FILE_FLAG_OPEN_REPARSE_POINT), and another name is tried. Its
  // permissions are those of a new file of this program's (POSIX: 0666 less
  // the umask). `outcome` is kDone with `file` set; else `file` is null and
  // nothing was made: kNameRefused when the system refuses a name in that
  // folder (its path is too long), kDiskFull when it has no room, kFailed
  // for every other failure (the folder is missing or may not be written).
  struct HeldFileResult {
    std::unique_ptr<HeldFile> file;
    FileOutcome outcome = FileOutcome::kFailed;
  };
  virtual HeldFileResult CreateHeldFile(const std::string& beside) = 0;

  // Takes the lock of a run on the folder `folder` (see TryLockFolder in
  // platform/folder_lock.h), which the runs of every program and user on
  // this system respect.
  virtual LockAttempt LockFolder(const std::string& folder) = 0;

  // How the file system that holds the folder `folder` compares names
  // (NameRuleOf, platform/name_rule.h); a run asks it once, of its output.
  virtual NameRule FolderNameRule(const std::string& folder) = 0;

  // Creates (or replaces) a text file for writing, in `encoding`
  // (TextEncoding, platform/text_file.h). Throws IoError: 3 when the
  // folder does not exist, 5 when access is denied or `path` is a folder or a
  // read-only file (which keeps its content), 32 when another writer holds
  // the file. A device such as /dev/null (NUL on Windows) is written to as it
  // is.
  virtual std::unique_ptr<TextWriter> CreateTextFile(
      const std::string& path, TextEncoding encoding = TextEncoding::kUnicode) = 0;

  // Opens an existing text file for reading. Throws IoError: 2 when it does
  // not exist (3 on Windows when its folder does not exist either), 5 when
  // access is denied or it is a folder; on Windows 32 when a program holds it
  // open for writing without letting others read (our writers let them).
  virtual std::unique_ptr<TextReader> OpenTextFile(const std::string& path) = 0;
};

// A path in the folder of `path` (so that a rename over `path` stays on one
// volume) for a file that is written there and then renamed over `path`:
// ".korvane-<16 hexadecimal digits>.tmp", the digits drawn from the system's
// random source, so that nobody can foresee the name (a name made of the
// process id and a count could be, and a link planted there in a shared
// folder would be written through). Two calls practically never give the
// same name; the callers create the file exclusively and draw again if they
// do. Its extension is ".tmp": no track's output is ever named so, and a run
// that finds one left by a crash deletes it as an output file without a
// source. Looks at nothing on the disk and creates nothing.
std::string TemporarySibling(const std::string& path);

// The real file services of this platform.
std::unique_ptr<FileSystem> CreateNativeFileSystem();

}  // namespace korvane
