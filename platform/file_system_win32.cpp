// Win32 file services: the system's own attribute words, error codes and
// rules (a read-only file is not deleted or overwritten), with copies and
// finished files that reach their names only whole and on the disk. Every
// path goes through WidenPath, so paths longer than 260 characters work.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/path.h"
#include "platform/text_file_win32.h"
#include "platform/win32_support.h"

namespace korvane {
namespace {

bool IsDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// The item at `path` opened for its metadata only, links followed (a folder
// needs FILE_FLAG_BACKUP_SEMANTICS to be opened at all). Invalid when there
// is nothing there or it cannot be opened.
UniqueHandle OpenForMetadata(const std::string& path) {
  return UniqueHandle(::CreateFileW(WidenPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// What `path` leads to (links followed); false when it cannot be reached.
bool TargetInformation(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  const UniqueHandle handle = OpenForMetadata(path);
  return handle.valid() && ::GetFileInformationByHandle(handle.get(), &info) != 0;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<DWORD> OwnAttributes(const std::string& path) {
  const DWORD a = ::GetFileAttributesW(WidenPath(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return a;
}

// 100 ns steps from 1601-01-01, where Windows counts file times from, to
// 1970-01-01.
constexpr std::int64_t kTicksTo1970 = 116'444'736'000'000'000;

// A file time of the system's as a FileTime; one past the range that
// FileTime holds (after 2262) is held at the range's end.
FileTime TimeOf(const FILETIME& t) {
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 100;
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  const std::int64_t since_1970 =
      ticks > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
          ? kLimit
          : std::clamp(static_cast<std::int64_t>(ticks) - kTicksTo1970, -kLimit, kLimit);
  return FileTime(std::chrono::nanoseconds(since_1970 * 100));
}

// A FileTime in the system's 100 ns steps, rounded down; not before the
// first step (a zero FILETIME would tell SetFileTime to keep the time).
FILETIME FileTimeOf(FileTime time) {
  const std::int64_t ns = time.time_since_epoch().count();
  std::int64_t ticks = ns / 100;
  if (ns % 100 < 0) --ticks;
  const auto since_1601 =
      static_cast<std::uint64_t>(std::max<std::int64_t>(ticks + kTicksTo1970, 1));
  FILETIME t{};
  t.dwLowDateTime = static_cast<DWORD>(since_1601 & 0xFFFFFFFFU);
  t.dwHighDateTime = static_cast<DWORD>(since_1601 >> 32);
  return t;
}

// The outcome of a failed step whose error is `error`.
FileOutcome FailureFrom(DWORD error) {
  return IsNameRefusal(static_cast<int>(error)) ? FileOutcome::kNameRefused : FileOutcome::kFailed;
}

// The outcome of a failed step whose error is GetLastError's.
FileOutcome LastFailure() { return FailureFrom(::GetLastError()); }

// As the system's rename would not everywhere (Wine run by root lets a
// rename over a read-only file through): a folder or a read-only file is not
// replaced. A link is replaced itself.
bool MayReplace(const std::wstring& target) {
  const DWORD old = ::GetFileAttributesW(target.c_str());
  return old == INVALID_FILE_ATTRIBUTES || (old & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
         (old & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// Brings the file's data to the disk; false when it cannot be opened for it
// (a folder, a read-only file) or is `empty_refused` and empty.
bool FlushToDisk(const std::wstring& path, bool empty_refused) {
  const UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(file.get(), &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  if (empty_refused && info.nFileSizeHigh == 0 && info.nFileSizeLow == 0) return false;
  return ::FlushFileBuffers(file.get()) != 0;
}

// The one step that puts a finished file in place.
FileOutcome RenameOver(const std::wstring& from, const std::wstring& to) {
  if (!MayReplace(to)) return FileOutcome::kFailed;
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
      0) {
    return FileOutcome::kDone;
  }
  return LastFailure();
}

// Starts the listing of `folder`: "*" matches every name; the folder's own
// name comes first so that the scan root "D:" lists the root of drive D.
ListResult FindFirst(const std::string& folder, WIN32_FIND_DATAW& data, UniqueFindHandle& find) {
  find = UniqueFindHandle(::FindFirstFileExW(WidenPath(folder + "\\*").c_str(), FindExInfoBasic,
                                             &data, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
  if (find.valid()) return ListResult::kListed;
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:     // a file
    case ERROR_INVALID_NAME:  // a file too, as Wine says it
      return ListResult::kMissing;
    default:
      return ListResult::kUnreadable;
  }
}

// The kind of a listed entry from its find data alone. Only a reparse point
// that stands for another name (a symbolic link, a junction) is a link; the
// others (cloud placeholders, deduplicated files) are what they hold.
EntryKind KindOf(const WIN32_FIND_DATAW& data) {
  const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                    IsReparseTagNameSurrogate(data.dwReserved0);
  if (link) return folder ? EntryKind::kFolderLink : EntryKind::kFileLink;
  return folder ? EntryKind::kFolder : EntryKind::kFile;
}

class Win32FileSystem final : public FileSystem {
 public:
  ListResult ListFolder(const std::string& folder, std::vector<FolderItem>& items) override {
    items.clear();
    WIN32_FIND_DATAW data{};
    UniqueFindHandle find;
    if (const ListResult opened = FindFirst(folder, data, find); opened != ListResult::kListed) {
      return opened;
    }
    do {
      items.push_back(FolderItem{Narrow(data.cFileName), data.dwFileAttributes});
    } while (::FindNextFileW(find.get(), &data) != 0);
    if (::GetLastError() != ERROR_NO_MORE_FILES) {
      // A read error part-way is no complete listing.
      items.clear();
      return ListResult::kUnreadable;
    }
    return ListResult::kListed;
  }

  // Every folder is opened by its whole path: the system has no call that
  // lists a folder opened from another.
  void ScanFolder(const std::string& folder, FolderScan& scan, const FolderScan* /*parent*/,
                  std::string_view /*name*/) override {
    scan.items.clear();
    WIN32_FIND_DATAW data{};
    UniqueFindHandle find;
    scan.result = FindFirst(folder, data, find);
    if (scan.result != ListResult::kListed) return;
    // The drive root "D:" is opened as "D:\"; "D:" alone would be the
    // drive's current folder.
    const bool drive = !folder.empty() && folder.back() == ':';
    BY_HANDLE_FILE_INFORMATION info{};
    if (!TargetInformation(drive ? folder + "\\" : folder, info)) {
      scan.result = ListResult::kUnreadable;
      return;
    }
    scan.identity = IdentityOf(info);
    do {
      if (IsDotOrDotDot(data.cFileName)) continue;
      const std::string item_name = Narrow(data.cFileName);
      ScanItem item{item_name, KindOf(data)};
      if (scan.with_stats && item.kind == EntryKind::kFile) {
        item.stat =
            FileStat{(static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                     TimeOf(data.ftLastWriteTime)};
      } else if (scan.with_stats && item.kind == EntryKind::kFileLink) {
        // The find data of a link tell of the link, not of its file.
        item.stat = Stat(folder + "\\" + item_name);
      }
      scan.items.push_back(item);
    } while (::FindNextFileW(find.get(), &data) != 0);
    if (::GetLastError() != ERROR_NO_MORE_FILES) {
      scan.items.clear();
      scan.result = ListResult::kUnreadable;
    }
  }

  std::optional<std::uint32_t> Attributes(const std::string& path) override {
    return OwnAttributes(path);
  }

  std::optional<FileIdentity> FolderIdentity(const std::string& path) override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!TargetInformation(path, info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return std::nullopt;
    }
    return IdentityOf(info);
  }

  std::optional<std::string> CanonicalPath(const std::string& path) override {
    const UniqueHandle handle = OpenForMetadata(path);
    if (!handle.valid()) return std::nullopt;
    // Room for the longest path there is: Wine does not say how much a
    // longer one needs.
    std::wstring buffer(32768, L'\0');
    const DWORD n =
        ::GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n > 0 && n < buffer.size()) {
      buffer.resize(n);
      return UserForm(buffer);
    }
    // Wine answers ERROR_MORE_DATA for every path past MAX_PATH. The long
    // name of the full path resolves all but links there (and Wine makes
    // none).
    const DWORD m = ::GetLongPathNameW(WidenPath(path).c_str(), buffer.data(),
                                       static_cast<DWORD>(buffer.size()));
    if (m == 0 || m >= buffer.size()) return std::nullopt;
    buffer.resize(m);
    return UserForm(buffer);
  }

  bool FileExists(const std::string& path) override {
    const auto own = OwnAttributes(path);
    if (!own) return false;
    if ((*own & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return (*own & FILE_ATTRIBUTE_DIRECTORY) == 0;
    BY_HANDLE_FILE_INFORMATION info{};
    return TargetInformation(path, info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  std::optional<FileStat> Stat(const std::string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA own{};
    if (::GetFileAttributesExW(WidenPath(path).c_str(), GetFileExInfoStandard, &own) == 0) {
      return std::nullopt;
    }
    DWORD attributes = own.dwFileAttributes;
    DWORD size_high = own.nFileSizeHigh;
    DWORD size_low = own.nFileSizeLow;
    FILETIME written = own.ftLastWriteTime;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A link's own data says nothing of the file it leads to.
      BY_HANDLE_FILE_INFORMATION info{};
      if (!TargetInformation(path, info)) return std::nullopt;
      attributes = info.dwFileAttributes;
      size_high = info.nFileSizeHigh;
      size_low = info.nFileSizeLow;
      written = info.ftLastWriteTime;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    return FileStat{(static_cast<std::uint64_t>(size_high) << 32) | size_low, TimeOf(written)};
  }

  bool SetModificationTime(const std::string& path, FileTime time) override {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
    const UniqueHandle file(::CreateFileW(WidenPath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    const FILETIME written = FileTimeOf(time);
    return ::SetFileTime(file.get(), nullptr, nullptr, &written) != 0;
  }

  std::optional<std::string> CopyToTemporary(const std::string& from) override {
    const std::wstring source = WidenPath(from);
    const DWORD source_attributes = ::GetFileAttributesW(source.c_str());
    if (source_attributes == INVALID_FILE_ATTRIBUTES ||
        (source_attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return std::nullopt;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string temp = TemporarySibling(from);
      const std::wstring wide = WidenPath(temp);
      // Fails, touching nothing, when a file of that name exists.
      if (::CopyFileW(source.c_str(), wide.c_str(), TRUE) == 0) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        ::DeleteFileW(wide.c_str());  // what a full disk left of it, if anything
        return std::nullopt;
      }
      // Never read-only, so that what a crash leaves can be deleted.
      const DWORD copied = ::GetFileAttributesW(wide.c_str());
      if (copied != INVALID_FILE_ATTRIBUTES && (copied & FILE_ATTRIBUTE_READONLY) != 0 &&
          ::SetFileAttributesW(wide.c_str(), copied & ~FILE_ATTRIBUTE_READONLY) == 0) {
        ::DeleteFileW(wide.c_str());
        return std::nullopt;
      }
      return temp;
    }
    return std::nullopt;
  }

  FileOutcome CreateFolder(const std::string& path) override {
    if (::CreateDirectoryW(WidenPath(path).c_str(), nullptr) != 0) return FileOutcome::kDone;
    const IoError error = LastIoError();
    if (IsNameRefusal(error.code())) return FileOutcome::kNameRefused;
    throw error;
  }

  bool DeleteFile(const std::string& path) override {
    const auto own = OwnAttributes(path);
    if (!own) return false;
    const std::wstring wide = WidenPath(path);
    if ((*own & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // A link to a folder (symbolic link or junction) goes as the link; a
      // real folder is not a file.
      return (*own & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && ::RemoveDirectoryW(wide.c_str()) != 0;
    }
    return ::DeleteFileW(wide.c_str()) != 0;
  }

  bool RemoveFolder(const std::string& path) override {
    const auto own = OwnAttributes(path);
    if (!own || (*own & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (*own & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return false;
    }
    return ::RemoveDirectoryW(WidenPath(path).c_str()) != 0;
  }

  bool SetAttributes(const std::string& path, std::uint32_t attributes) override {
    return ::SetFileAttributesW(WidenPath(path).c_str(), attributes) != 0;
  }

  FileOutcome CopyFile(const std::string& from, const std::string& to) override {
    const std::wstring source = WidenPath(from);
    const std::wstring target = WidenPath(to);
    const DWORD source_attributes = ::GetFileAttributesW(source.c_str());
    if (source_attributes == INVALID_FILE_ATTRIBUTES ||
        (source_attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !MayReplace(target)) {
      return FileOutcome::kFailed;
    }
    // CopyFileW keeps the source's time and attributes; the temporary name
    // keeps a half-made copy from ever standing under the target's name.
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::wstring temp = WidenPath(TemporarySibling(to));
      if (::CopyFileW(source.c_str(), temp.c_str(), TRUE) == 0) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        // The temporary name is short and plain; a folder path too long for
        // the system refuses it as it would refuse `to`.
        return FailureFrom(error);
      }
      // The temporary file is never read-only, so that what a crash leaves
      // can be deleted; a read-only source's copy gets the bit in place.
      const DWORD copied = ::GetFileAttributesW(temp.c_str());
      const bool read_only =
          copied != INVALID_FILE_ATTRIBUTES && (copied & FILE_ATTRIBUTE_READONLY) != 0;
      if (read_only) ::SetFileAttributesW(temp.c_str(), copied & ~FILE_ATTRIBUTE_READONLY);
      const FileOutcome outcome =
          FlushToDisk(temp, false) ? RenameOver(temp, target) : FileOutcome::kFailed;
      if (outcome != FileOutcome::kDone) {
        ::DeleteFileW(temp.c_str());
        return outcome;
      }
      if (read_only) ::SetFileAttributesW(target.c_str(), copied);
      return FileOutcome::kDone;
    }
    return FileOutcome::kFailed;
  }

  FileOutcome ReplaceFile(const std::string& from, const std::string& to) override {
    const std::wstring source = WidenPath(from);
    const DWORD own = ::GetFileAttributesW(source.c_str());
    // A link in its place is no finished file of ours.
    if (own == INVALID_FILE_ATTRIBUTES || (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        !FlushToDisk(source, true)) {
      return FileOutcome::kFailed;
    }
    return RenameOver(source, WidenPath(to));
  }

  std::unique_ptr<TextWriter> CreateTextFile(const std::string& path) override {
    return CreateWin32TextFile(path);
  }

  std::unique_ptr<TextReader> OpenTextFile(const std::string& path) override {
    return OpenWin32TextFile(path);
  }
};

}  // namespace

std::string TemporarySibling(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return std::string(FolderPart(path)) + ".korvane-" + std::to_string(::GetCurrentProcessId()) +
         "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
}

std::unique_ptr<FileSystem> CreateNativeFileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace korvane
