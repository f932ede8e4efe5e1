// Win32 name comparison: placeholder until the Win32 body is written.
#include <stdexcept>

#include "platform/name_compare.h"

namespace korvane {

bool SameFileName(std::string_view /*a*/, std::string_view /*b*/) {
  throw std::logic_error("not yet");
}

std::string FileNameKey(std::string_view /*name*/) { throw std::logic_error("not yet"); }

}  // namespace korvane
