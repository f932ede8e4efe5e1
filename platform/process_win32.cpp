// Win32 process runner: placeholder until the Win32 body is written.
#include <stdexcept>

#include "platform/process.h"

namespace korvane {

std::unique_ptr<ProcessRunner> CreateNativeProcessRunner() { throw std::logic_error("not yet"); }

std::optional<std::string> FindProgramOnPath(const std::string& /*name*/) {
  throw std::logic_error("not yet");
}

}  // namespace korvane
