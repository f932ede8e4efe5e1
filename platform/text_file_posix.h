// The POSIX text-file bodies, used by the POSIX file services.
#pragma once

#include <memory>
#include <string>

#include "platform/text_file.h"

namespace korvane {

std::unique_ptr<TextWriter> CreatePosixTextFile(const std::string& path);
std::unique_ptr<TextReader> OpenPosixTextFile(const std::string& path);

}  // namespace korvane
