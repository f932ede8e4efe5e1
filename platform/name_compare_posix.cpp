// Linux names are compared exactly (see the header for why).
#include "platform/name_compare.h"

namespace korvane {

bool SameFileName(std::string_view a, std::string_view b) { return a == b; }

std::string FileNameKey(std::string_view name) { return std::string(name); }

}  // namespace korvane
