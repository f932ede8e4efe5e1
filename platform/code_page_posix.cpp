// POSIX code-page texts: UTF-8 on disk as inside, so nothing is converted.
#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace korvane {

std::string FromSystemCodePage(std::string_view bytes) { return std::string(bytes); }

std::string ToSystemCodePage(std::string_view utf8) { return std::string(utf8); }

bool FitsSystemCodePage(std::string_view /*utf8*/) { return true; }

}  // namespace korvane
