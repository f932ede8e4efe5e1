// Unix symbolic links for the tests of both systems: Wine makes none of its
// own (CreateSymbolicLinkW succeeds and leaves nothing), yet a user's output
// folder seen through Wine's drive Z: may hold them.
#pragma once

#include <string>

namespace korvane::testing {

// Makes `link` (an absolute path whose folder exists) a symbolic link to the
// absolute path `target`: with symlink() on POSIX; under Wine by starting the
// build machine's ln, with both paths turned into Unix paths. False when
// this system cannot (Windows itself, or ln did not make the link).
bool MakeUnixLink(const std::string& link, const std::string& target);

}  // namespace korvane::testing
