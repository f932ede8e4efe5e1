// Text conversion, the long-path form, handle owners and the error of the
// Win32 bodies (see the header).
#include "platform/win32_support.h"

#include <climits>

#include "platform/utf8.h"

namespace korvane {
namespace {

int CheckedSize(std::size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  // The system's decoder would not replace each byte that is no UTF-8 by
  // itself (Wine's swallows the byte after an unfinished sequence, a "\"
  // for one); made well-formed first, every system converts it alike.
  const std::string valid = ReplaceInvalidUtf8(text);
  const std::string_view utf8 = valid;
  const int in = CheckedSize(utf8.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, nullptr, 0);
  if (n <= 0) return std::wstring(utf8.size(), L'\uFFFD');
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int in = CheckedSize(utf16.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string(utf16.size(), '?');
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring WidenPath(const std::string& path) {
  std::wstring wide = Widen(path);
  const bool drive_absolute = wide.size() >= 3 && wide[1] == L':' && IsSeparator(wide[2]);
  const bool unc = wide.size() >= 3 && IsSeparator(wide[0]) && IsSeparator(wide[1]) &&
                   wide[2] != L'?' && wide[2] != L'.';
  if (!drive_absolute && !unc) return wide;
  // The system's own rules for "/", "." and "..", which the long-path form
  // switches off.
  const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  const DWORD written = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return wide;
  full.resize(written);
  if (unc) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string UserForm(std::wstring_view path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return Narrow(L"\\\\" + std::wstring(path.substr(8)));
  if (path.starts_with(L"\\\\?\\")) return Narrow(path.substr(4));
  return Narrow(path);
}

bool UniqueHandle::Reset() {
  if (!valid()) {
    handle_ = nullptr;
    return true;
  }
  return ::CloseHandle(std::exchange(handle_, nullptr)) != 0;
}

void UniqueFindHandle::Reset() {
  if (valid()) ::FindClose(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

IoError LastIoError() { return IoError(static_cast<int>(::GetLastError())); }

}  // namespace korvane
