// Win32 code-page texts: the ANSI code page (CP_ACP), with no best-fit
// mapping, so a character the code page lacks is never turned into a
// look-alike that names another file.
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/win32_support.h"

namespace korvane {

std::string ToSystemCodePage(std::string_view utf8) {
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

bool FitsSystemCodePage(std::string_view utf8) {
  const std::wstring wide = Widen(utf8);
  if (wide.empty()) return true;
  BOOL defaulted = FALSE;
  const int n =
      ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, &defaulted);
  return n > 0 && defaulted == FALSE;
}

std::string FromSystemCodePage(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int in = static_cast<int>(bytes.size());
  const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), in, nullptr, 0);
  if (n <= 0) return std::string(bytes.size(), '?');
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), in, wide.data(), n);
  return Narrow(wide);
}

}  // namespace korvane
