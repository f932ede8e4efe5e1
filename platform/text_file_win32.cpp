// Win32 text files: placeholder until the Win32 body is written.
#include <stdexcept>

#include "platform/text_file_win32.h"

namespace korvane {

std::unique_ptr<TextWriter> CreateWin32TextFile(const std::string& /*path*/) {
  throw std::logic_error("not yet");
}

std::unique_ptr<TextReader> OpenWin32TextFile(const std::string& /*path*/) {
  throw std::logic_error("not yet");
}

}  // namespace korvane
