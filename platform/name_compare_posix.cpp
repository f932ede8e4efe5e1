// Linux names are compared exactly (see the header for why).
#include "platform/name_compare.h"

#include <functional>

namespace korvane {

bool SameFileName(std::string_view a, std::string_view b) { return a == b; }

std::string FileNameKey(std::string_view name) { return std::string(name); }

std::size_t FileNameHash(std::string_view name) { return std::hash<std::string_view>{}(name); }

bool FileNamesIgnoreCase() { return false; }

}  // namespace korvane
