// Win32 text files: the system's ANSI code page on disk (what it cannot hold
// becomes its replacement character), CR LF lines, and the share mode that
// lets others read a file while it is written but keeps out a second writer.
#include <memory>
#include <string>

#include "platform/buffered_text_file.h"
#include "platform/code_page.h"
#include "platform/text_file_win32.h"
#include "platform/win32_support.h"

namespace korvane {
namespace {

class Win32LineFile final : public LineFile {
 public:
  explicit Win32LineFile(UniqueHandle file) : file_(std::move(file)) {}

  std::string Encode(std::string_view line) override { return ToSystemCodePage(line); }

  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD n = 0;
      if (::WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) ==
          0) {
        throw LastIoError();
      }
      bytes.remove_prefix(n);
    }
  }

  void Close() override {
    if (!file_.Reset()) throw LastIoError();
  }

 private:
  UniqueHandle file_;
};

class Win32LineSource final : public LineSource {
 public:
  explicit Win32LineSource(UniqueHandle file) : file_(std::move(file)) {}

  std::size_t Read(char* into, std::size_t size) override {
    DWORD n = 0;
    if (::ReadFile(file_.get(), into, static_cast<DWORD>(size), &n, nullptr) == 0) {
      throw LastIoError();
    }
    return n;
  }

  std::string Decode(std::string_view line) override { return FromSystemCodePage(line); }

 private:
  UniqueHandle file_;
};

}  // namespace

std::unique_ptr<TextWriter> CreateWin32TextFile(const std::string& path) {
  const std::wstring wide = WidenPath(path);
  // A read-only file keeps its content. Windows refuses to replace it by
  // itself; Wine run by root would not.
  const DWORD old = ::GetFileAttributesW(wide.c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) != 0 &&
      (old & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw IoError(ERROR_ACCESS_DENIED);
  }
  // Others may read it while it is written; nobody else may write it.
  UniqueHandle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) throw LastIoError();
  return std::make_unique<BufferedLineWriter>(std::make_unique<Win32LineFile>(std::move(file)));
}

std::unique_ptr<TextReader> OpenWin32TextFile(const std::string& path) {
  // Our own writers share their file for reading, so this reader is not
  // hindered by them; a program that holds the file without sharing it
  // keeps it out (error 32).
  UniqueHandle file(::CreateFileW(WidenPath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) throw LastIoError();
  return std::make_unique<BufferedLineReader>(std::make_unique<Win32LineSource>(std::move(file)));
}

}  // namespace korvane
