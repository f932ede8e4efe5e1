// Win32 whole-file services: a read of a disk file only, and a new file made
// with CREATE_NEW, so nothing existing is written through.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_bytes.h"
#include "platform/io_error.h"
#include "platform/win32_support.h"

namespace korvane {
namespace {

// What a failure with the system's code `error` (0 for none known) is.
FileOutcome FailureOf(int error) {
  // Windows codes 123 and 206 end here as a refused name, 112 and 39 below as a full disk;
  // anything else, 0 included, is a plain failure.
  if (IsNameRefusal(error)) return FileOutcome::kNameRefused;
  return IsDiskFull(error) ? FileOutcome::kDiskFull : FileOutcome::kFailed;
}

class Win32FileBytes final : public FileBytes {
 public:
  std::optional<std::string> Read(const std::string& path) override {
    const UniqueHandle file(::CreateFileW(WidenPath(path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A device or pipe name can open successfully too; checking the type before the first ReadFile
    // keeps the loop from waiting on one.
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) return std::nullopt;
    std::string bytes;
    std::string buffer(1 << 16, '\0');
    while (true) {
      DWORD n = 0;
      if (::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) ==
          0) {
        return std::nullopt;
      }
      // A successful read of 0 bytes is the end of the file, so an empty file gives an empty
      // string, while nullopt means failure.
      if (n == 0) return bytes;
      bytes.append(buffer.data(), n);
    }
  }

  FileOutcome Create(const std::string& path, std::string_view bytes,
                     const std::string& time_of) override {
    const std::wstring wide = WidenPath(path);
    UniqueHandle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Returns without deleting: with CREATE_NEW, a file already at the name belongs to someone
    // else.
    if (!file.valid()) return FailureOf(static_cast<int>(::GetLastError()));
    bool written = true;
    int error = 0;
    while (written && !bytes.empty()) {
      DWORD n = 0;
      written =
          ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) != 0;
      // Taken at once, since later system calls can overwrite the thread's last error.
      if (!written) error = static_cast<int>(::GetLastError());
      bytes.remove_prefix(n);
    }
    WIN32_FILE_ATTRIBUTE_DATA source{};
    // Set after the last write, which would otherwise move the modification time again. If
    // `time_of` cannot be read, the new file keeps its own time.
    if (written &&
        ::GetFileAttributesExW(WidenPath(time_of).c_str(), GetFileExInfoStandard, &source) != 0) {
      ::SetFileTime(file.get(), nullptr, nullptr, &source.ftLastWriteTime);  // refused: ignored
    }
    // Closed before DeleteFileW: the handle does not share deletion, so deleting while it is open
    // would fail.
    const bool closed = file.Reset();
    // A close error counts only when the writes succeeded, so an earlier write error is still the
    // one reported.
    if (written && !closed) error = static_cast<int>(::GetLastError());
    if (!written || !closed) {
      ::DeleteFileW(wide.c_str());
      return FailureOf(error);
    }
    return FileOutcome::kDone;
  }
};

}  // namespace

std::unique_ptr<FileBytes> CreateNativeFileBytes() { return std::make_unique<Win32FileBytes>(); }

}  // namespace korvane
