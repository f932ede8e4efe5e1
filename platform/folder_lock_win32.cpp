// Windows folder locks: named kernel objects per folder identity, which the
// system lets go of when their owner ends, and a lock file in the folder
// for the runs of other computers.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/folder_lock.h"
#include "platform/win32_support.h"

namespace korvane {
namespace {

struct Identity {
  DWORD volume = 0;
  std::uint64_t index = 0;
  friend bool operator<(const Identity& a, const Identity& b) {
    return a.volume != b.volume ? a.volume < b.volume : a.index < b.index;
  }
};

// What this process holds of each folder: a mutex is taken again by the
// thread that owns it, so the kernel objects alone would let a second run
// of this process in.
struct Holds {
  bool exclusive = false;
  int shared = 0;
};
std::mutex& HeldMutex() {
  static std::mutex m;
  return m;
}
std::map<Identity, Holds>& Held() {
  static std::map<Identity, Holds> held;
  return held;
}

UniqueHandle OpenFolder(const std::wstring& path) {
  return UniqueHandle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<Identity> IdentityOf(const UniqueHandle& handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!handle.valid() || ::GetFileInformationByHandle(handle.get(), &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::nullopt;
  }
  return Identity{info.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The run's own folder holds "run", every folder above a run's "above".
std::wstring ObjectName(const wchar_t* what, Identity identity) {
  wchar_t name[80];
  std::swprintf(name, 80, L"Global\\korvane-%ls-%08lx-%016llx", what,
                static_cast<unsigned long>(identity.volume),
                static_cast<unsigned long long>(identity.index));
  return name;
}

// True when another holder owns the folder's "run" mutex; a free one is let
// go again at once.
bool RunMutexTaken(Identity identity) {
  const UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, ObjectName(L"run", identity).c_str()));
  if (!mutex.valid()) return false;
  switch (::WaitForSingleObject(mutex.get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
      ::ReleaseMutex(mutex.get());
      return false;
    default:
      return true;
  }
}

// True when some run below the folder holds it shared.
bool HeldAbove(Identity identity) {
  return UniqueHandle(::OpenEventW(SYNCHRONIZE, FALSE, ObjectName(L"above", identity).c_str()))
      .valid();
}

std::string WithSeparator(std::string path) {
  if (path.empty() || path.back() != '\\') path.push_back('\\');
  return path;
}

class Win32FolderLock final : public FolderLock {
 public:
  explicit Win32FolderLock(Identity own) : own_(own) {}
  ~Win32FolderLock() override {
    // The lock file goes, and with it the change it made to the folder's
    // time, unless something else changed the folder meanwhile: a run that
    // changed nothing leaves the output as it found it.
    FILETIME now{};
    const bool unchanged = folder_.valid() && lock_file_.valid() &&
                           ::GetFileTime(folder_.get(), nullptr, nullptr, &now) != 0 &&
                           ::CompareFileTime(&now, &with_file_) == 0;
    lock_file_.Reset();
    if (unchanged) ::SetFileTime(folder_.get(), nullptr, nullptr, &before_);
    if (run_mutex_.valid()) ::ReleaseMutex(run_mutex_.get());
    const std::lock_guard guard(HeldMutex());
    if (held_own_) Held()[own_].exclusive = false;
    for (const Identity& identity : above_) --Held()[identity].shared;
  }
  Win32FolderLock(const Win32FolderLock&) = delete;
  Win32FolderLock& operator=(const Win32FolderLock&) = delete;

  Identity own_;
  bool held_own_ = false;
  UniqueHandle run_mutex_;
  UniqueHandle lock_file_;  // deleted by the system when it is closed
  UniqueHandle folder_;     // to give the folder its time back
  FILETIME before_{};       // the folder's time before the lock file
  FILETIME with_file_{};    // and once the lock file stood in it
  std::vector<Identity> above_;
  std::vector<UniqueHandle> above_events_;
};

// Which folder below `root` (an absolute wide path ending in "\") another
// run holds for itself, in the user's form; empty when none is found.
// Called with HeldMutex held.
std::string HolderBelow(const std::wstring& root) {
  std::deque<std::wstring> open{root};
  while (!open.empty()) {
    const std::wstring folder = std::move(open.front());
    open.pop_front();
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle search(::FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic,
                                                     &found, FindExSearchNameMatch, nullptr, 0));
    if (!search.valid()) continue;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L".." ||
          (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
          (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        continue;
      }
      const std::wstring path = folder + name + L"\\";
      const std::optional<Identity> identity = IdentityOf(OpenFolder(path));
      if (!identity) continue;
      const Holds holds = Held().contains(*identity) ? Held()[*identity] : Holds{};
      if (holds.exclusive || RunMutexTaken(*identity)) return WithSeparator(UserForm(path));
      if (holds.shared > 0 || HeldAbove(*identity)) open.push_back(path);
    } while (::FindNextFileW(search.get(), &found) != 0);
  }
  return {};
}

// The folder's real path in the long-path form, ending in "\".
std::wstring RealPath(const UniqueHandle& handle, const std::string& folder) {
  std::wstring path(32768, L'\0');
  const DWORD length =
      ::GetFinalPathNameByHandleW(handle.get(), path.data(), static_cast<DWORD>(path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= path.size()) {
    path = WidenPath(folder);
  } else {
    path.resize(length);
  }
  if (path.empty() || path.back() != L'\\') path.push_back(L'\\');
  return path;
}

}  // namespace

LockAttempt TryLockFolder(const std::string& folder) {
  const UniqueHandle handle = OpenFolder(WidenPath(folder));
  const std::optional<Identity> own = IdentityOf(handle);
  if (!own) return {};
  const std::wstring real = RealPath(handle, folder);
  // Made before the guard: a lock given up on the way lets go of its holds
  // under the guard of its own, after this one.
  auto lock = std::make_unique<Win32FolderLock>(*own);
  const std::lock_guard guard(HeldMutex());
  const auto here = [&folder] {
    return LockAttempt{LockState::kTaken, nullptr, WithSeparator(folder)};
  };
  if (Held()[*own].exclusive) return here();
  if (Held()[*own].shared > 0) return {LockState::kTaken, nullptr, HolderBelow(real)};

  UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, ObjectName(L"run", *own).c_str()));
  if (mutex.valid()) {
    switch (::WaitForSingleObject(mutex.get(), 0)) {
      case WAIT_OBJECT_0:
      case WAIT_ABANDONED:  // its holder ended without letting go
        lock->run_mutex_ = std::move(mutex);
        break;
      case WAIT_TIMEOUT:
        return here();
      default:
        break;
    }
  }
  // Taken first, looked for after: of a run above and one below that start
  // at once, one at least sees the other.
  if (lock->run_mutex_.valid() && HeldAbove(*own)) {
    return {LockState::kTaken, nullptr, HolderBelow(real)};
  }
  // Opened without sharing, the file refuses the run of another computer
  // that opens it; the system deletes it when the lock ends, however the
  // program ends.
  lock->folder_ = UniqueHandle(::CreateFileW(
      real.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (lock->folder_.valid() &&
      ::GetFileTime(lock->folder_.get(), nullptr, nullptr, &lock->before_) == 0) {
    lock->folder_.Reset();
  }
  lock->lock_file_ = UniqueHandle(::CreateFileW(
      (real + Widen(kRunLockName)).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
      OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!lock->lock_file_.valid() && ::GetLastError() == ERROR_SHARING_VIOLATION) return here();
  if (lock->folder_.valid() &&
      ::GetFileTime(lock->folder_.get(), nullptr, nullptr, &lock->with_file_) == 0) {
    lock->folder_.Reset();
  }
  if (!lock->run_mutex_.valid() && !lock->lock_file_.valid()) {
    return {LockState::kUnlockable, nullptr, {}};
  }
  Held()[*own].exclusive = true;
  lock->held_own_ = true;

  // The folders above, on the folder's own volume.
  std::wstring path = real;
  const std::size_t prefix = path.starts_with(L"\\\\?\\UNC\\") ? 8 : 4;
  while (true) {
    path.pop_back();
    const std::size_t cut = path.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut < prefix) break;
    path.erase(cut + 1);
    const std::optional<Identity> above = IdentityOf(OpenFolder(path));
    if (!above) continue;
    if (above->volume != own->volume) break;
    if (Held()[*above].exclusive)
      return {LockState::kTaken, nullptr, WithSeparator(UserForm(path))};
    UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, ObjectName(L"above", *above).c_str()));
    if (!event.valid()) continue;
    lock->above_events_.push_back(std::move(event));
    ++Held()[*above].shared;
    lock->above_.push_back(*above);
    if (RunMutexTaken(*above)) return {LockState::kTaken, nullptr, WithSeparator(UserForm(path))};
  }
  return {LockState::kHeld, std::move(lock), {}};
}

}  // namespace korvane
