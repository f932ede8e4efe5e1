// The Win32 text-file bodies, used by the Win32 file services.
#pragma once

#include <memory>
#include <string>

#include "platform/text_file.h"

namespace korvane {

std::unique_ptr<TextWriter> CreateWin32TextFile(const std::string& path, TextEncoding encoding);
std::unique_ptr<TextReader> OpenWin32TextFile(const std::string& path);

}  // namespace korvane
