// POSIX file services with the Windows behaviour the program relies on:
// attribute words in Windows' bit values, read-only files that cannot be
// deleted or overwritten, and files (copies among them) that appear at their
// final name only when complete.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/errno_posix.h"
#include "platform/file_mode_posix.h"
#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/path.h"
#include "platform/spawn_posix.h"
#include "platform/text_file_posix.h"
#include "platform/unique_fd_posix.h"

namespace korvane {
namespace {

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Every bit of the attribute table, from the item at `name` below `dirfd`.
bool FillAllAttributes(int dirfd, const char* name, FolderItem& item) {
  struct stat own {};
  if (::fstatat(dirfd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) return false;
  std::uint32_t a = 0;
  const struct stat* target = &own;
  struct stat followed {};
  if (S_ISLNK(own.st_mode)) {
    a |= attr::kLink;
    target = ::fstatat(dirfd, name, &followed, 0) == 0 ? &followed : nullptr;
  } else if ((own.st_mode & S_IWUSR) == 0) {
    a |= attr::kReadOnly;
  }
  if (name[0] == '.' && !IsDotOrDotDot(name)) a |= attr::kHidden;
  if (target != nullptr && S_ISDIR(target->st_mode)) {
    a |= attr::kFolder;
  } else {
    a |= attr::kArchive;
    if (target != nullptr && !S_ISREG(target->st_mode)) a |= attr::kDevice;
  }
  item.attributes = a;
  return true;
}

// The kind of what a link at `name` leads to, from a stat that follows it.
EntryKind LinkKind(int dirfd, const char* name) {
  struct stat st {};
  if (::fstatat(dirfd, name, &st, 0) != 0) {
    // A link into nothing, or into a loop of links, leads nowhere; any other
    // failure leaves open what it is.
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? EntryKind::kDanglingLink
                                                                 : EntryKind::kUnknown;
  }
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolderLink;
  return S_ISREG(st.st_mode) ? EntryKind::kFileLink : EntryKind::kSpecial;
}

// The kind of the entry `name` of the folder `dirfd`, from its entry type
// `type` where the file system reports one; nullopt when it vanished.
std::optional<EntryKind> KindOf(int dirfd, const char* name, unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_LNK:
      return LinkKind(dirfd, name);
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::kSpecial;
  }
  struct stat st {};
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return EntryKind::kUnknown;
  }
  if (S_ISLNK(st.st_mode)) return LinkKind(dirfd, name);
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  return S_ISREG(st.st_mode) ? EntryKind::kFile : EntryKind::kSpecial;
}

// A folder left open by a scan for the scans of the folders it holds.
struct HeldFolder final : OpenFolder {
  explicit HeldFolder(UniqueFd folder) : fd(std::move(folder)) {}
  UniqueFd fd;
};

// A folder opened for listing, with `result` kListed; null with kMissing or
// kUnreadable when it cannot be.
DIR* OpenFolder(const std::string& folder, ListResult& result) {
  // The folder's own name with a separator after it, so that the empty
  // scan root of "/" lists the file-system root, as "D:" does on Windows.
  DIR* dir = ::opendir((folder + "/").c_str());
  if (dir != nullptr) {
    result = ListResult::kListed;
  } else {
    result = errno == ENOENT || errno == ENOTDIR ? ListResult::kMissing : ListResult::kUnreadable;
  }
  return dir;
}

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// A time of the system's as a FileTime; one past the range that FileTime
// holds (before 1678 or after 2262) is held at the range's end.
FileTime TimeOf(const timespec& t) {
  constexpr std::int64_t kLimit =
      std::numeric_limits<std::int64_t>::max() / kNanosecondsPerSecond - 1;
  const std::int64_t seconds = std::clamp<std::int64_t>(t.tv_sec, -kLimit, kLimit);
  return FileTime(std::chrono::nanoseconds(seconds * kNanosecondsPerSecond + t.tv_nsec));
}

// Size and time of the regular file that the entry `name` of the folder
// `dirfd` is or leads to; nullopt when it leads to none (any more).
std::optional<FileStat> StatAt(int dirfd, const char* name) {
  struct stat st {};
  if (::fstatat(dirfd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStat{static_cast<std::uint64_t>(st.st_size), TimeOf(st.st_mtim)};
}

timespec TimespecOf(FileTime time) {
  const std::int64_t ns = time.time_since_epoch().count();
  std::int64_t seconds = ns / kNanosecondsPerSecond;
  std::int64_t rest = ns % kNanosecondsPerSecond;
  if (rest < 0) {  // before 1970: the nanoseconds count forward from a whole second
    rest += kNanosecondsPerSecond;
    --seconds;
  }
  timespec t{};
  t.tv_sec = static_cast<time_t>(seconds);
  t.tv_nsec = static_cast<long>(rest);
  return t;
}

// The outcome of a creation, write or rename of `path` that failed with
// `errnum`.
FileOutcome FailureFromErrno(int errnum, const std::string& path) {
  const int code = CreationErrorCode(errnum, path);
  if (IsNameRefusal(code)) return FileOutcome::kNameRefused;
  return IsDiskFull(code) ? FileOutcome::kDiskFull : FileOutcome::kFailed;
}

// Writes all of `size` bytes at `data` to `fd`; 0, or the errno of the
// write that failed.
int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t w = ::write(fd, data, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += w;
    size -= static_cast<std::size_t>(w);
  }
  return 0;
}

// Copies the rest of `from` to `to`; 0, or the errno of the call that
// failed (a full disk shows as ENOSPC).
int CopyBytes(int from, int to) {
  // copy_file_range lets the kernel (or the file system) do the copy; the
  // plain loop serves where it is not offered.
  while (true) {
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    return errno;
  }
  std::array<char, 1 << 16> buffer{};
  while (true) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (const int e = WriteAll(to, buffer.data(), static_cast<std::size_t>(n)); e != 0) return e;
  }
}

// Brings a file's data to the disk; 0, or the errno of the failure. A file
// system that cannot (EINVAL, ENOSYS: some network and FUSE file systems)
// has nothing to wait for. A network file system may tell only here that
// the disk is full.
int Flush(int fd) {
  if (::fsync(fd) == 0 || errno == EINVAL || errno == ENOSYS) return 0;
  return errno;
}

// A new file beside `to`, created exclusively, never through a link, under a
// name nobody can foresee; its name is returned in `temp`. Invalid, with
// errno telling why, when the folder cannot take a new file.
UniqueFd CreateSibling(const std::string& to, int flags, mode_t mode, std::string& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TemporarySibling(to);
    UniqueFd fd(::open(temp.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.valid()) return AboveStandardStreams(std::move(fd));
    if (errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return UniqueFd();
}

class PosixHeldFile final : public HeldFile {
 public:
  PosixHeldFile(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  const std::string& path() const override { return path_; }
  std::string NameForTool() const override { return kHandedFileName; }
  std::intptr_t NativeHandle() const override { return fd_.get(); }

  bool OutOfRoom() override {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return false;
    static constexpr std::array<char, 4096> kBlock{};
    std::size_t done = 0;
    int error = 0;
    while (done < kBlock.size()) {
      const ssize_t w = ::pwrite(fd_.get(), kBlock.data() + done, kBlock.size() - done,
                                 st.st_size + static_cast<off_t>(done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        error = errno;
        break;
      }
      done += static_cast<std::size_t>(w);
    }
    if (error == 0) error = Flush(fd_.get());
    return error != 0 && IsDiskFull(WindowsCodeFromErrno(error, ErrnoContext::kCreate));
  }

 private:
  UniqueFd fd_;
  std::string path_;
};

class PosixFileSystem final : public FileSystem {
 public:
  ListResult ListFolder(const std::string& folder, std::vector<FolderItem>& items) override {
    items.clear();
    ListResult opened{};
    const UniqueDir dir(OpenFolder(folder, opened));
    if (opened != ListResult::kListed) return opened;
    const int dirfd = ::dirfd(dir.get());
    while (true) {
      errno = 0;
      const dirent* d = ::readdir(dir.get());
      if (d == nullptr) {
        // A read error part-way is no complete listing.
        if (errno == 0) break;
        items.clear();
        return ListResult::kUnreadable;
      }
      FolderItem item;
      item.name = d->d_name;
      // A name that vanished between readdir and stat is still listed.
      if (!FillAllAttributes(dirfd, d->d_name, item)) item.attributes = attr::kArchive;
      items.push_back(std::move(item));
    }
    return ListResult::kListed;
  }

  void ScanFolder(const std::string& folder, FolderScan& scan, const FolderScan* parent,
                  std::string_view name) override {
    scan.items.clear();
    scan.open.reset();
    // Opened from the folder that holds it where the scan of that one is
    // at hand, else by its whole path with a separator after it, as
    // OpenFolder does. The entries are read straight into a buffer of this
    // call's: a scan lists a hundred thousand folders, and the directory
    // stream's own set-up costs calls of its own for each.
    const auto* held =
        parent != nullptr ? dynamic_cast<const HeldFolder*>(parent->open.get()) : nullptr;
    UniqueFd fd(held != nullptr
                    ? ::openat(held->fd.get(), std::string(name).c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                    : ::open((folder + "/").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
      scan.result =
          errno == ENOENT || errno == ENOTDIR ? ListResult::kMissing : ListResult::kUnreadable;
      return;
    }
    scan.result = ListResult::kListed;
    // "." is looked up inside the folder, which needs search permission:
    // without it the names can be read, but not what they stand for.
    struct stat own {};
    const bool searchable = ::fstatat(fd.get(), ".", &own, 0) == 0;
    if (!searchable && ::fstat(fd.get(), &own) != 0) {
      scan.result = ListResult::kUnreadable;
      return;
    }
    scan.identity = IdentityOf(own);
    alignas(dirent64) std::array<char, 32768> buffer;
    while (true) {
      const ssize_t got = ::getdents64(fd.get(), buffer.data(), buffer.size());
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        // A read error part-way is no complete listing.
        scan.items.clear();
        scan.result = ListResult::kUnreadable;
        return;
      }
      for (ssize_t at = 0; at < got;) {
        const auto* d = reinterpret_cast<const dirent64*>(buffer.data() + at);
        at += d->d_reclen;
        if (IsDotOrDotDot(d->d_name)) continue;
        const std::optional<EntryKind> kind = searchable ? KindOf(fd.get(), d->d_name, d->d_type)
                                                         : std::optional(EntryKind::kUnknown);
        if (!kind) continue;
        ScanItem item{d->d_name, *kind};
        if (scan.with_stats && (*kind == EntryKind::kFile || *kind == EntryKind::kFileLink)) {
          item.stat = StatAt(fd.get(), d->d_name);
        }
        scan.items.push_back(item);
      }
    }
    scan.open = std::make_unique<HeldFolder>(std::move(fd));
  }

  std::optional<std::uint32_t> Attributes(const std::string& path) override {
    FolderItem item;
    const char* name = path.c_str() + FolderPart(path).size();
    // The hidden bit is judged on the last name; the stat on the whole path.
    if (!FillAllAttributes(AT_FDCWD, path.c_str(), item)) return std::nullopt;
    if (name[0] == '.' && !IsDotOrDotDot(name)) {
      item.attributes |= attr::kHidden;
    } else {
      item.attributes &= ~attr::kHidden;
    }
    return item.attributes;
  }

  std::optional<FileIdentity> FolderIdentity(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return IdentityOf(st);
  }

  std::optional<std::string> CanonicalPath(const std::string& path) override {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
  }

  bool FileExists(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }

  std::optional<FileStat> Stat(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStat{static_cast<std::uint64_t>(st.st_size), TimeOf(st.st_mtim)};
  }

  void TakePermissions(const std::string& source, const std::string& path) override {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) return;
    ::chmod(path.c_str(), ModeForSource(st.st_mode));  // refused: ignored
  }

  bool SetModificationTime(const std::string& path, FileTime time) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The access time as it is, given rather than omitted: exfat-fuse
    // ignores a change that omits it, and an update would then find every
    // MP3 on a stick with a time that is not its source's.
    const std::array<timespec, 2> times{st.st_atim, TimespecOf(time)};
    return ::utimensat(AT_FDCWD, path.c_str(), times.data(), 0) == 0;
  }

  std::unique_ptr<HeldFile> CopyToTemporary(const std::string& from) override {
    // As in CopyFile: a FIFO is opened without waiting, then refused.
    UniqueFd source(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!source.valid()) return nullptr;
    struct stat source_stat {};
    if (::fstat(source.get(), &source_stat) != 0 || !S_ISREG(source_stat.st_mode)) {
      return nullptr;
    }
    ::fcntl(source.get(), F_SETFL, ::fcntl(source.get(), F_GETFL) & ~O_NONBLOCK);
    std::string temp;
    UniqueFd target = CreateSibling(from, O_RDWR, 0600, temp);
    if (!target.valid()) return nullptr;
    // A file system without permission bits refuses them: ignored, as in
    // CopyFile.
    ::fchmod(target.get(), (source_stat.st_mode & 0777) | S_IWUSR);
    if (CopyBytes(source.get(), target.get()) != 0) {
      ::unlink(temp.c_str());
      return nullptr;
    }
    return std::make_unique<PosixHeldFile>(std::move(target), std::move(temp));
  }

  FileOutcome CreateFolder(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) == 0) return FileOutcome::kDone;
    const int code = CreationErrorCode(errno, path);
    if (IsNameRefusal(code)) return FileOutcome::kNameRefused;
    throw IoError(code);
  }

  DeleteOutcome DeleteFile(const std::string& path) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return DeleteOutcome::kFailed;
    // As on Windows, a read-only file is not deleted.
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return DeleteOutcome::kFailed;
    return ::unlink(path.c_str()) == 0 ? DeleteOutcome::kDeleted : DeleteOutcome::kFailed;
  }

  bool RenameFolder(const std::string& from, const std::string& to) override {
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
  }

  bool RemoveFolder(const std::string& path) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return ::rmdir(path.c_str()) == 0;
  }

  bool SetAttributes(const std::string& path, std::uint32_t attributes) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true;  // a link has no mode of its own here
    mode_t mode = st.st_mode & 07777;
    if ((attributes & attr::kReadOnly) != 0) {
      mode &= ~static_cast<mode_t>(S_IWUSR);
    } else {
      mode |= S_IWUSR;
    }
    return mode == (st.st_mode & 07777) || ::chmod(path.c_str(), mode) == 0;
  }

  FileOutcome CopyFile(const std::string& from, const std::string& to) override {
    // Without O_NONBLOCK opening a FIFO waits for a writer, for ever; with
    // it the open returns and fstat tells what the entry is.
    UniqueFd source(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!source.valid()) return FileOutcome::kFailed;
    struct stat source_stat {};
    if (::fstat(source.get(), &source_stat) != 0 || !S_ISREG(source_stat.st_mode)) {
      return FileOutcome::kFailed;
    }
    ::fcntl(source.get(), F_SETFL, ::fcntl(source.get(), F_GETFL) & ~O_NONBLOCK);
    if (!MayReplace(to)) return FileOutcome::kFailed;
    std::string temp;
    // Private until the copy is whole and gets the source's bits.
    UniqueFd target = CreateSibling(to, O_WRONLY, 0600, temp);
    // The temporary name is short and plain; a folder path too long for the
    // system refuses it as it would refuse `to`.
    if (!target.valid()) return FailureFromErrno(errno, temp);
    const mode_t mode = source_stat.st_mode & 0777;
    int error = CopyBytes(source.get(), target.get());
    FileOutcome outcome = error == 0 ? FileOutcome::kDone : FailureFromErrno(error, temp);
    if (outcome == FileOutcome::kDone) {
      // Refusals are ignored: a file system without permission bits or
      // times (FAT, exFAT) still gets the copy. The write bit stays while
      // the file has its temporary name, so that what a crash leaves can be
      // deleted.
      const std::array<timespec, 2> times{source_stat.st_atim, source_stat.st_mtim};
      ::futimens(target.get(), times.data());
      ::fchmod(target.get(), mode | S_IWUSR);
      error = Flush(target.get());
      outcome = error == 0 ? RenameOver(temp, to) : FailureFromErrno(error, temp);
    }
    if (outcome != FileOutcome::kDone) {
      ::unlink(temp.c_str());
      return outcome;
    }
    if ((mode & S_IWUSR) == 0) ::fchmod(target.get(), mode);  // refused: ignored, as above
    target.Reset();  // a failed close after a completed fsync loses nothing
    return FileOutcome::kDone;
  }

  FileOutcome ReplaceFile(const std::string& from, const std::string& to) override {
    UniqueFd file(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid()) return FileOutcome::kFailed;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
      return FileOutcome::kFailed;
    }
    // fsync works through a descriptor opened for reading: it is the file's
    // data that reaches the disk, whoever wrote it.
    const int error = Flush(file.get());
    return error == 0 ? RenameOver(from, to) : FailureFromErrno(error, from);
  }

  HeldFileResult CreateHeldFile(const std::string& beside) override {
    std::string temp;
    UniqueFd fd = CreateSibling(beside, O_RDWR, 0666, temp);
    if (!fd.valid()) return {nullptr, FailureFromErrno(errno, temp)};
    return {std::make_unique<PosixHeldFile>(std::move(fd), std::move(temp)), FileOutcome::kDone};
  }

  LockAttempt LockFolder(const std::string& folder) override { return TryLockFolder(folder); }
  NameRule FolderNameRule(const std::string& folder) override { return NameRuleOf(folder); }

  // Both encodings are UTF-8 here, without a mark.
  std::unique_ptr<TextWriter> CreateTextFile(const std::string& path,
                                             TextEncoding /*encoding*/) override {
    return CreatePosixTextFile(path);
  }

  std::unique_ptr<TextReader> OpenTextFile(const std::string& path) override {
    return OpenPosixTextFile(path);
  }

 private:
  // As on Windows, a folder or a read-only file is not replaced; a link is
  // replaced itself.
  static bool MayReplace(const std::string& to) {
    struct stat st {};
    if (::lstat(to.c_str(), &st) != 0) return true;
    if (S_ISDIR(st.st_mode)) return false;
    return S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR) != 0;
  }

  // The one step that puts a finished file in place, for copies and for
  // every other file written under a temporary name.
  static FileOutcome RenameOver(const std::string& from, const std::string& to) {
    if (!MayReplace(to)) return FileOutcome::kFailed;
    if (::rename(from.c_str(), to.c_str()) == 0) return FileOutcome::kDone;
    return FailureFromErrno(errno, to);
  }
};

}  // namespace

std::unique_ptr<FileSystem> CreateNativeFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace korvane
