// Windows path pieces: "\" separates folder names, and ":" ends the drive
// part of a name such as D:file.
#include "platform/path.h"

namespace korvane {

char PathSeparator() { return '\\'; }

bool IsPathDelimiter(char c) { return c == '\\' || c == ':'; }

}  // namespace korvane
