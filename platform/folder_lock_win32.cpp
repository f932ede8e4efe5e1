// Windows folder locks: a named mutex per folder identity, which the system
// abandons when its owner ends, so that the next run takes it.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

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

// The folders this process holds: a mutex is taken again by the thread that
// owns it, which must not let a second run in.
std::mutex& HeldMutex() {
  static std::mutex m;
  return m;
}
std::set<Identity>& Held() {
  static std::set<Identity> held;
  return held;
}

class Win32FolderLock final : public FolderLock {
 public:
  Win32FolderLock(UniqueHandle mutex, Identity identity)
      : mutex_(std::move(mutex)), identity_(identity) {}
  ~Win32FolderLock() override {
    ::ReleaseMutex(mutex_.get());
    const std::lock_guard guard(HeldMutex());
    Held().erase(identity_);
  }
  Win32FolderLock(const Win32FolderLock&) = delete;
  Win32FolderLock& operator=(const Win32FolderLock&) = delete;

 private:
  UniqueHandle mutex_;
  Identity identity_;
};

}  // namespace

LockAttempt TryLockFolder(const std::string& folder) {
  const UniqueHandle handle(::CreateFileW(WidenPath(folder).c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                          nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!handle.valid() || ::GetFileInformationByHandle(handle.get(), &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return {};
  }
  const Identity identity{
      info.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  const std::lock_guard guard(HeldMutex());
  if (Held().contains(identity)) return {LockState::kTaken, nullptr};
  wchar_t name[64];
  std::swprintf(name, 64, L"Global\\korvane-run-%08lx-%016llx",
                static_cast<unsigned long>(identity.volume),
                static_cast<unsigned long long>(identity.index));
  UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, name));
  if (!mutex.valid()) return {};
  switch (::WaitForSingleObject(mutex.get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder ended without letting go
      break;
    case WAIT_TIMEOUT:
      return {LockState::kTaken, nullptr};
    default:
      return {};
  }
  Held().insert(identity);
  return {LockState::kHeld, std::make_unique<Win32FolderLock>(std::move(mutex), identity)};
}

}  // namespace korvane
