// Win32 file services: placeholder until the Win32 body is written.
#include <stdexcept>

#include "platform/file_system.h"

namespace korvane {

std::unique_ptr<FileSystem> CreateNativeFileSystem() { throw std::logic_error("not yet"); }

}  // namespace korvane
