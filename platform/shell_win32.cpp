// Win32 shell service: placeholder until the Win32 body is written.
#include <stdexcept>

#include "platform/shell.h"

namespace korvane {

std::unique_ptr<Shell> CreateNativeShell() { throw std::logic_error("not yet"); }

}  // namespace korvane
