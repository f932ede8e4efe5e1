// Text conversion, the long-path form, handle owners and the error of the
// Win32 bodies (see the header).
#include "platform/win32_support.h"

#include <climits>
#include <string_view>
#include <vector>

#include "platform/utf8.h"

namespace korvane {
namespace {

int CheckedSize(std::size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// True when the system takes the file name `name` for a device.
bool IsReservedName(std::wstring_view name) {
  // The part before the first dot names the device, trailing blanks aside.
  name = name.substr(0, name.find(L'.'));
  while (!name.empty() && name.back() == L' ') name.remove_suffix(1);
  std::wstring upper(name);
  for (wchar_t& c : upper) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL" ||
      upper == L"CONIN$" || upper == L"CONOUT$") {
    return true;
  }
  // COM1 to COM9 and LPT1 to LPT9; Windows takes the superscript digits
  // for devices too.
  if (upper.size() != 4 || (upper.compare(0, 3, L"COM") != 0 && upper.compare(0, 3, L"LPT") != 0)) {
    return false;
  }
  const wchar_t digit = upper[3];
  return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
         digit == L'\u00B3';
}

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
  // switches off, are applied here by the text alone. Its other rule, that a
  // name loses its trailing dots and blanks, is not: "Live." is a folder of
  // its own on NTFS and on a Linux drive, and mended it would be read, made
  // and removed as "Live".
  std::vector<std::wstring_view> names;
  const std::wstring_view rest = std::wstring_view(wide).substr(drive_absolute ? 3 : 2);
  std::size_t root_names = 0;  // the server and the share of \\server\share
  for (std::size_t at = 0; at <= rest.size();) {
    std::size_t end = at;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::wstring_view name = rest.substr(at, end - at);
    at = end + 1;
    if (unc && root_names < 2) {
      if (name.empty()) break;
      names.push_back(name);
      ++root_names;
    } else if (name == L"..") {
      if (names.size() > root_names) names.pop_back();
    } else if (!name.empty() && name != L".") {
      names.push_back(name);
    }
  }
  if (root_names < (unc ? 2U : 0U)) return wide;  // no share: left to the system
  std::wstring out = unc ? L"\\\\?\\UNC" : L"\\\\?\\" + wide.substr(0, 2);
  for (const std::wstring_view name : names) {
    out += L'\\';
    out += name;
  }
  // A folder root keeps its separator.
  if (names.size() == root_names || IsSeparator(wide.back())) out += L'\\';
  return out;
}

bool ParsedAsWritten(std::wstring_view path) {
  const bool drive_absolute = path.size() >= 3 && path[1] == L':' && IsSeparator(path[2]);
  const bool unc = path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
                   path[2] != L'?' && path[2] != L'.';
  if (!drive_absolute && !unc) return true;
  if (path.size() > 259) return false;
  for (std::size_t at = drive_absolute ? 3 : 2; at < path.size();) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::wstring_view name = path.substr(at, end - at);
    const bool dots = name == L"." || name == L"..";
    if (!name.empty() && !dots &&
        (name.back() == L'.' || name.back() == L' ' || IsReservedName(name))) {
      return false;
    }
    at = end + 1;
  }
  return true;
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
