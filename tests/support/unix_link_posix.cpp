// Unix links on POSIX: symlink() itself.
#include <unistd.h>

#include "tests/support/unix_link.h"

namespace korvane::testing {

bool MakeUnixLink(const std::string& link, const std::string& target) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

}  // namespace korvane::testing
