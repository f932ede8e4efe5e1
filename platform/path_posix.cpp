// POSIX path pieces: "/" separates, ":" is an ordinary character.
#include "platform/path.h"

namespace korvane {

char PathSeparator() { return '/'; }

bool IsPathDelimiter(char c) { return c == '/'; }

}  // namespace korvane
