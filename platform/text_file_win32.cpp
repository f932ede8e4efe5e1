// Win32 text files: the system's ANSI code page on disk (what it cannot hold
// becomes its replacement character), CR LF lines, and the share mode that
// lets others read a file while it is written but keeps out a second writer.
#include <array>
#include <memory>
#include <string>

#include "platform/text_file_win32.h"
#include "platform/win32_support.h"

namespace korvane {
namespace {

// UTF-8 to the ANSI code page. No best fit: a character that the code page
// does not hold as it is becomes the code page's replacement character,
// never a look-alike letter.
std::string ToAnsi(std::string_view utf8) {
  const std::wstring wide = Widen(utf8);
  if (wide.empty()) return {};
  const int in = static_cast<int>(wide.size());
  const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), in, nullptr, 0,
                                      nullptr, nullptr);
  if (n <= 0) return std::string(wide.size(), '?');
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), in, out.data(), n, nullptr,
                        nullptr);
  return out;
}

std::string FromAnsi(std::string_view ansi) {
  if (ansi.empty()) return {};
  const int in = static_cast<int>(ansi.size());
  const int n = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), in, nullptr, 0);
  if (n <= 0) return std::string(ansi.size(), '?');
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), in, wide.data(), n);
  return Narrow(wide);
}

class Win32TextWriter final : public TextWriter {
 public:
  explicit Win32TextWriter(UniqueHandle file) : file_(std::move(file)) {}

  ~Win32TextWriter() override {
    if (!file_.valid()) return;
    // Best effort: whatever can still be written reaches the disk.
    try {
      Flush();
    } catch (const IoError&) {  // NOLINT(bugprone-empty-catch)
    }
    file_.Reset();
  }

  void WriteLine(std::string_view line) override {
    Append(ToAnsi(line));
    Append("\r\n");
  }

  void Close() override {
    if (!file_.valid()) return;
    try {
      Flush();
    } catch (const IoError&) {
      file_.Reset();
      throw;
    }
    if (!file_.Reset()) throw LastIoError();
  }

 private:
  // Text is buffered in small blocks, as the program always has, so the lines
  // of a long run reach the disk while the run is still going.
  static constexpr std::size_t kBufferSize = 128;

  void Append(std::string_view text) {
    while (!text.empty()) {
      const std::size_t room = kBufferSize - used_;
      const std::size_t n = text.size() < room ? text.size() : room;
      text.copy(buffer_.data() + used_, n);
      used_ += n;
      text.remove_prefix(n);
      if (used_ == kBufferSize) Flush();
    }
  }

  void Flush() {
    std::size_t done = 0;
    while (done < used_) {
      DWORD n = 0;
      if (::WriteFile(file_.get(), buffer_.data() + done, static_cast<DWORD>(used_ - done), &n,
                      nullptr) == 0) {
        used_ = 0;
        throw LastIoError();
      }
      done += n;
    }
    used_ = 0;
  }

  UniqueHandle file_;
  std::array<char, kBufferSize> buffer_{};
  std::size_t used_ = 0;
};

class Win32TextReader final : public TextReader {
 public:
  explicit Win32TextReader(UniqueHandle file) : file_(std::move(file)) {}

  bool AtEnd() override {
    Fill();
    return pos_ == end_;
  }

  std::string ReadLine() override {
    std::string line;
    while (true) {
      Fill();
      if (pos_ == end_) break;
      const char c = buffer_[pos_++];
      if (c == '\n') break;
      if (c != '\r') line.push_back(c);  // a CR is never part of a line
    }
    return FromAnsi(line);
  }

 private:
  void Fill() {
    if (pos_ < end_ || eof_) return;
    DWORD n = 0;
    if (::ReadFile(file_.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), &n, nullptr) ==
        0) {
      throw LastIoError();
    }
    pos_ = 0;
    end_ = n;
    eof_ = n == 0;
  }

  UniqueHandle file_;
  std::array<char, 65536> buffer_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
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
  return std::make_unique<Win32TextWriter>(std::move(file));
}

std::unique_ptr<TextReader> OpenWin32TextFile(const std::string& path) {
  // Our own writers share their file for reading, so this reader is not
  // hindered by them; a program that holds the file without sharing it
  // keeps it out (error 32).
  UniqueHandle file(::CreateFileW(WidenPath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) throw LastIoError();
  return std::make_unique<Win32TextReader>(std::move(file));
}

}  // namespace korvane
