// Win32 file services: the system's own attribute words, error codes and
// rules (a read-only file is not deleted or overwritten), with copies and
// finished files that reach their names only whole and on the disk. Every
// path goes through WidenPath, so paths longer than 260 characters work. A
// link is deleted or changed only through a handle that is the link itself,
// never its target.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// `attributes` of an item whose reparse tag is `tag`, with the reparse-point
// bit kept only for a link: a name surrogate (a symbolic link, a junction).
// A cloud file's placeholder or a deduplicated file is the file or folder it
// holds. Wine shows a Unix link to a folder with the bit and no tag at all:
// a link too.
DWORD LinkBitForLinksOnly(DWORD attributes, DWORD tag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || tag == 0 ||
      IsReparseTagNameSurrogate(tag)) {
    return attributes;
  }
  return attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
}

std::optional<DWORD> OwnAttributes(const std::string& path) {
  const std::wstring wide = WidenPath(path);
  const DWORD a = ::GetFileAttributesW(wide.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if ((a & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return a;
  // Only the search tells the reparse tag.
  WIN32_FIND_DATAW data{};
  const UniqueFindHandle find(
      ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
  return find.valid() ? LinkBitForLinksOnly(a, data.dwReserved0) : a;
}

// The item at `path` itself for `access`: a link is opened as the link where
// the system can (under Wine a Unix link opens as its target whatever the
// flags; IsItemItself tells). Invalid when it cannot be opened.
UniqueHandle OpenItself(const std::string& path, DWORD access) {
  return UniqueHandle(
      ::CreateFileW(WidenPath(path).c_str(), access | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// The path of what `handle` is open on below its volume's root ("\Music\a.mp3";
// "\" for the root). GetFinalPathNameByHandleW would tell the same, but Wine
// refuses it for every path past MAX_PATH.
std::optional<std::wstring> OpenedName(HANDLE handle) {
  constexpr std::size_t kUnits = 32768;  // the longest path there is
  std::vector<std::uint64_t> buffer(
      (sizeof(FILE_NAME_INFO) + kUnits * sizeof(wchar_t)) / sizeof(std::uint64_t) + 1);
  const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
  if (::GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(), size) == 0) {
    return std::nullopt;
  }
  const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

// `name` without its trailing dots and blanks.
std::wstring_view Bare(std::wstring_view name) {
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.remove_suffix(1);
  return name;
}

// `path` with each of its names Bare.
std::wstring BareNames(std::wstring_view path) {
  std::wstring out;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t end = path.find(L'\\', at);
    if (end == std::wstring_view::npos) end = path.size();
    if (at > 0) out += L'\\';
    out += Bare(path.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// True when `item`, opened by OpenItself(path), is the item at `path`: on
// the volume of the folder that holds it and named as that folder (whose
// own path may lead through links) followed by the last name of `path`. A
// link that the system opened as its target has the target's name instead.
// False when a name cannot be learnt.
//
// NTFS reports the names as they are. Wine reports them without some of
// their trailing dots and blanks (the file Album.\01. as \Album\01), so
// names that differ are compared again without them. A link to a path that
// differs from its own only there would then pass for the item: where the
// path names a folder or file that ends in dots or blanks and a sibling
// stands under its bare name, the item is taken for such a link.
bool IsItemItself(HANDLE item, const std::string& path) {
  const std::string_view folder_part = FolderPart(path);
  std::string_view folder = folder_part;
  // A folder is opened by its name; a drive's root keeps its separator.
  if (!folder.empty() && !(folder.size() == 3 && folder[1] == ':')) folder.remove_suffix(1);
  const UniqueHandle parent =
      OpenForMetadata(folder.empty() ? std::string(".") : std::string(folder));
  BY_HANDLE_FILE_INFORMATION item_info{};
  BY_HANDLE_FILE_INFORMATION parent_info{};
  if (!parent.valid() || ::GetFileInformationByHandle(item, &item_info) == 0 ||
      ::GetFileInformationByHandle(parent.get(), &parent_info) == 0 ||
      item_info.dwVolumeSerialNumber != parent_info.dwVolumeSerialNumber) {
    return false;
  }
  const auto name = OpenedName(item);
  auto expected = OpenedName(parent.get());
  if (!name || !expected) return false;
  if (expected->empty() || expected->back() != L'\\') *expected += L'\\';
  *expected += Widen(path.substr(folder_part.size()));
  if (*name == *expected) return true;
  if (BareNames(*name) != BareNames(*expected)) return false;
  const std::wstring wide = WidenPath(path);
  for (std::size_t end = wide.find(L'\\', 4); end != std::wstring::npos;) {
    const std::size_t next = wide.find(L'\\', end + 1);
    const std::wstring_view own_name = std::wstring_view(wide).substr(
        end + 1, (next == std::wstring::npos ? wide.size() : next) - end - 1);
    const std::wstring_view bare = Bare(own_name);
    if (!bare.empty() && bare.size() != own_name.size() &&
        ::GetFileAttributesW((wide.substr(0, end + 1) + std::wstring(bare)).c_str()) !=
            INVALID_FILE_ATTRIBUTES) {
      return false;
    }
    end = next;
  }
  return true;
}

// Sets the attribute word `word` (settable bits only) of the item at `path`
// itself, not of what a Unix link there leads to under Wine. Wine refuses
// an ordinary user the right to write a read-only item's attributes (root
// has it), yet changes them by the item's name: then the name is used,
// once the item it names is known to be the item itself.
bool SetAttributeWord(const std::string& path, DWORD word) {
  FILE_BASIC_INFO info{};  // zero times leave the times as they are
  info.FileAttributes = word == 0 ? FILE_ATTRIBUTE_NORMAL : word;
  const UniqueHandle item = OpenItself(path, FILE_WRITE_ATTRIBUTES);
  if (item.valid()) {
    return IsItemItself(item.get(), path) &&
           ::SetFileInformationByHandle(item.get(), FileBasicInfo, &info, sizeof info) != 0;
  }
  if (::GetLastError() != ERROR_ACCESS_DENIED) return false;
  const UniqueHandle seen = OpenItself(path, 0);
  return seen.valid() && IsItemItself(seen.get(), path) &&
         ::SetFileAttributesW(WidenPath(path).c_str(), info.FileAttributes) != 0;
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
  if (IsNameRefusal(static_cast<int>(error))) return FileOutcome::kNameRefused;
  return IsDiskFull(static_cast<int>(error)) ? FileOutcome::kDiskFull : FileOutcome::kFailed;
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

// Brings the file's data to the disk: kDone; kFailed when it cannot be
// opened for it (a folder, a read-only file) or is `empty_refused` and empty;
// kDiskFull when the flush fails for want of room.
FileOutcome FlushToDisk(const std::wstring& path, bool empty_refused) {
  const UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return FileOutcome::kFailed;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(file.get(), &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileOutcome::kFailed;
  }
  if (empty_refused && info.nFileSizeHigh == 0 && info.nFileSizeLow == 0) {
    return FileOutcome::kFailed;
  }
  if (::FlushFileBuffers(file.get()) != 0) return FileOutcome::kDone;
  return IsDiskFull(static_cast<int>(::GetLastError())) ? FileOutcome::kDiskFull
                                                        : FileOutcome::kFailed;
}

// A file made by CreateHeldFile. Its handle reads only: the tools and TagLib
// open the file by its name to read and write it, some of them sharing only
// reading, which a handle of ours that could write would refuse (and one
// with no access to the data takes no part in sharing at all). It shares no
// deletion, so while it is held nobody can delete or rename the file, and
// nothing can take its place.
class Win32HeldFile final : public HeldFile {
 public:
  Win32HeldFile(UniqueHandle handle, std::string path)
      : handle_(std::move(handle)), path_(std::move(path)) {}

  const std::string& path() const override { return path_; }
  std::string NameForTool() const override { return path_; }
  std::intptr_t NativeHandle() const override {
    return reinterpret_cast<std::intptr_t>(handle_.get());
  }

  bool OutOfRoom() override {
    // A writer of its own, by the name that nobody can take while it is held.
    const UniqueHandle file(::CreateFileW(WidenPath(path_).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    static constexpr char kBlock[4096] = {};
    LARGE_INTEGER end{};
    DWORD written = 0;
    if (::SetFilePointerEx(file.get(), LARGE_INTEGER{}, &end, FILE_END) == 0) return false;
    if (::WriteFile(file.get(), kBlock, sizeof kBlock, &written, nullptr) != 0 &&
        ::FlushFileBuffers(file.get()) != 0) {
      return false;
    }
    return IsDiskFull(static_cast<int>(::GetLastError()));
  }

 private:
  UniqueHandle handle_;
  std::string path_;
};

// The one step that puts a finished file in place.
FileOutcome RenameOver(const std::wstring& from, const std::wstring& to) {
  if (!MayReplace(to)) return FileOutcome::kFailed;
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
      0) {
    return FileOutcome::kDone;
  }
  return LastFailure();
}

// The name of the item at `path` as the file system keeps it, in its own
// letters; empty when there is none.
std::string NameOnDisk(const std::string& path) {
  WIN32_FIND_DATAW data{};
  const UniqueFindHandle find(::FindFirstFileExW(WidenPath(path).c_str(), FindExInfoBasic, &data,
                                                 FindExSearchNameMatch, nullptr, 0));
  return find.valid() ? Narrow(data.cFileName) : std::string();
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
// that stands for another name (a symbolic link, a junction, or Wine's Unix
// link, tag 0) is a link; the others (cloud placeholders, deduplicated
// files) are what they hold.
EntryKind KindOf(const WIN32_FIND_DATAW& data) {
  const DWORD attributes = LinkBitForLinksOnly(data.dwFileAttributes, data.dwReserved0);
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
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
      items.push_back(FolderItem{Narrow(data.cFileName),
                                 LinkBitForLinksOnly(data.dwFileAttributes, data.dwReserved0)});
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

  void TakePermissions(const std::string&, const std::string&) override {}

  bool SetModificationTime(const std::string& path, FileTime time) override {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
    const UniqueHandle file(::CreateFileW(WidenPath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    const FILETIME written = FileTimeOf(time);
    return ::SetFileTime(file.get(), nullptr, &written, &written) != 0;
  }

  std::unique_ptr<HeldFile> CopyToTemporary(const std::string& from) override {
    const UniqueHandle source(::CreateFileW(WidenPath(from).c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!source.valid() || ::GetFileInformationByHandle(source.get(), &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return nullptr;
    }
    HeldFileResult made = CreateHeldFile(from);
    if (!made.file) return nullptr;
    const std::string temp = made.file->path();
    // The bytes go in by the name, which nobody can take while it is held.
    bool whole = false;
    {
      const UniqueHandle target(::CreateFileW(WidenPath(temp).c_str(), GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      std::vector<char> buffer(1 << 16);
      whole = target.valid();
      while (whole) {
        DWORD got = 0;
        if (::ReadFile(source.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                       nullptr) == 0) {
          whole = false;
          break;
        }
        if (got == 0) break;
        DWORD written = 0;
        whole =
            ::WriteFile(target.get(), buffer.data(), got, &written, nullptr) != 0 && written == got;
      }
    }
    if (!whole) {
      made.file.reset();
      ::DeleteFileW(WidenPath(temp).c_str());
      return nullptr;
    }
    return std::move(made.file);
  }

  FileOutcome CreateFolder(const std::string& path) override {
    if (::CreateDirectoryW(WidenPath(path).c_str(), nullptr) != 0) return FileOutcome::kDone;
    const IoError error = LastIoError();
    if (IsNameRefusal(error.code())) return FileOutcome::kNameRefused;
    throw error;
  }

  DeleteOutcome DeleteFile(const std::string& path) override {
    const auto own = OwnAttributes(path);
    // A real folder is not a file; a link standing for one goes as the link.
    if (!own ||
        ((*own & FILE_ATTRIBUTE_DIRECTORY) != 0 && (*own & FILE_ATTRIBUTE_REPARSE_POINT) == 0)) {
      return DeleteOutcome::kFailed;
    }
    // Deleted through the handle that was checked, so that what goes is
    // the item itself: DeleteFileW, RemoveDirectoryW and every other way of
    // deleting a Unix link under Wine (POSIX semantics are refused there)
    // remove its target.
    UniqueHandle item = OpenItself(path, DELETE);
    if (!item.valid()) return DeleteOutcome::kFailed;
    if (!IsItemItself(item.get(), path)) return DeleteOutcome::kSkippedLink;
    // A read-only file refuses the disposition.
    // (Its one member, DeleteFile, took windows.h's name DeleteFileW.)
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (::SetFileInformationByHandle(item.get(), FileDispositionInfo, &disposition,
                                     sizeof disposition) == 0) {
      return DeleteOutcome::kFailed;
    }
    // The name goes when the handle is closed.
    return item.Reset() ? DeleteOutcome::kDeleted : DeleteOutcome::kFailed;
  }

  bool RenameFolder(const std::string& from, const std::string& to) override {
    const auto own = OwnAttributes(from);
    if (!own || (*own & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (*own & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return false;
    }
    const std::wstring source = WidenPath(from);
    const std::wstring target = WidenPath(to);
    if (::MoveFileExW(source.c_str(), target.c_str(), 0) == 0) return false;
    // Wine takes a name in other letters for the folder's own and leaves
    // it as it was: then the folder goes by way of a name of its own.
    if (NameOnDisk(to) == std::string(FileNamePart(to))) return true;
    const std::wstring by_way = WidenPath(TemporarySibling(to));
    return ::MoveFileExW(source.c_str(), by_way.c_str(), 0) != 0 &&
           ::MoveFileExW(by_way.c_str(), target.c_str(), 0) != 0;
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
    // As SetFileAttributesW: only the bits that may be set, and none stands
    // for "normal".
    constexpr DWORD kSettable = 0x31A7;  // FILE_ATTRIBUTE_VALID_SET_FLAGS
    const DWORD word = attributes & kSettable;
    // Wine keeps the read-only bit in the Unix permissions and the others
    // beside the file, where an ordinary user may not write once the item
    // is read-only: those go first. (Wine shows every file as archive
    // without keeping anything for it.)
    constexpr DWORD kNothingBeside = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
    if ((word & FILE_ATTRIBUTE_READONLY) != 0 && (word & ~kNothingBeside) != 0 &&
        !SetAttributeWord(path, word & ~FILE_ATTRIBUTE_READONLY)) {
      return false;
    }
    return SetAttributeWord(path, word);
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
      FileOutcome outcome = FlushToDisk(temp, false);
      if (outcome == FileOutcome::kDone) outcome = RenameOver(temp, target);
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
    if (own == INVALID_FILE_ATTRIBUTES || (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return FileOutcome::kFailed;
    }
    const FileOutcome flushed = FlushToDisk(source, true);
    return flushed == FileOutcome::kDone ? RenameOver(source, WidenPath(to)) : flushed;
  }

  HeldFileResult CreateHeldFile(const std::string& beside) override {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp = TemporarySibling(beside);
      UniqueHandle handle(::CreateFileW(
          WidenPath(temp).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
          CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      if (handle.valid()) {
        return {std::make_unique<Win32HeldFile>(std::move(handle), std::move(temp)),
                FileOutcome::kDone};
      }
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        return {nullptr, FailureFrom(error)};
      }
    }
    return {nullptr, FileOutcome::kFailed};
  }

  LockAttempt LockFolder(const std::string& folder) override { return TryLockFolder(folder); }
  NameRule FolderNameRule(const std::string& folder) override { return NameRuleOf(folder); }

  std::unique_ptr<TextWriter> CreateTextFile(const std::string& path,
                                             TextEncoding encoding) override {
    return CreateWin32TextFile(path, encoding);
  }

  std::unique_ptr<TextReader> OpenTextFile(const std::string& path) override {
    return OpenWin32TextFile(path);
  }
};

}  // namespace

std::unique_ptr<FileSystem> CreateNativeFileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace korvane
