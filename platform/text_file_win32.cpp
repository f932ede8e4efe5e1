// Win32 text files: UTF-8 after its byte-order mark, or the system's ANSI
// code page (what it cannot hold becomes its replacement character); read by
// the mark they begin with (UTF-8, UTF-16, none); CR LF lines, and the share
// mode that lets others read a file while it is written but keeps out a
// second writer.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/buffered_text_file.h"
#include "platform/code_page.h"
#include "platform/text_file_win32.h"
#include "platform/utf8.h"
#include "platform/win32_support.h"

namespace korvane {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

class Win32LineFile final : public LineFile {
 public:
  Win32LineFile(UniqueHandle file, TextEncoding encoding)
      : file_(std::move(file)), encoding_(encoding) {}

  std::string Encode(std::string_view line) override {
    return encoding_ == TextEncoding::kUnicode ? ReplaceInvalidUtf8(line) : ToSystemCodePage(line);
  }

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
  TextEncoding encoding_;
};

class Win32LineSource final : public LineSource {
 public:
  // Reads the file's first bytes to learn its form by its mark.
  explicit Win32LineSource(UniqueHandle file) : file_(std::move(file)) {
    head_.resize(kUtf8Mark.size());
    head_.resize(ReadFile(head_.data(), head_.size()));
    if (head_.starts_with(kUtf8Mark)) {
      head_.erase(0, kUtf8Mark.size());
      utf8_ = true;
    } else if (head_.starts_with(kUtf16Mark)) {
      // Small files (setup.ini) come so: the whole text, as UTF-8, is read
      // here, since its lines end in two bytes.
      std::string bytes = head_.substr(kUtf16Mark.size());
      char buffer[4096];
      while (const std::size_t n = ReadFile(buffer, sizeof buffer)) bytes.append(buffer, n);
      std::wstring wide(bytes.size() / 2, L'\0');
      for (std::size_t k = 0; k < wide.size(); ++k) {
        wide[k] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                       (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
      }
      head_ = Narrow(wide);
      utf8_ = true;
      drained_ = true;
    }
  }

  std::size_t Read(char* into, std::size_t size) override {
    if (!head_.empty()) {
      const std::size_t n = std::min(size, head_.size());
      std::memcpy(into, head_.data(), n);
      head_.erase(0, n);
      return n;
    }
    return drained_ ? 0 : ReadFile(into, size);
  }

  std::string Decode(std::string_view line) override {
    return utf8_ ? ReplaceInvalidUtf8(line) : FromSystemCodePage(line);
  }

 private:
  std::size_t ReadFile(char* into, std::size_t size) {
    DWORD n = 0;
    if (::ReadFile(file_.get(), into, static_cast<DWORD>(size), &n, nullptr) == 0) {
      throw LastIoError();
    }
    return n;
  }

  UniqueHandle file_;
  std::string head_;      // read ahead, or the whole text of a UTF-16 file
  bool utf8_ = false;     // else the ANSI code page
  bool drained_ = false;  // the file has nothing more: head_ is the rest
};

}  // namespace

std::unique_ptr<TextWriter> CreateWin32TextFile(const std::string& path, TextEncoding encoding) {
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
  auto lines = std::make_unique<Win32LineFile>(std::move(file), encoding);
  if (encoding == TextEncoding::kUnicode) lines->Write(kUtf8Mark);
  return std::make_unique<BufferedLineWriter>(std::move(lines));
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
