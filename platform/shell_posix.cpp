// The desktop shell on POSIX systems: xdg-open, started detached so that the
// program never waits for the viewer and never leaves a zombie behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "platform/process.h"
#include "platform/shell.h"

namespace korvane {
namespace {

constexpr const char* kOpener = "xdg-open";

class PosixShell final : public Shell {
 public:
  void OpenDocument(const std::string& path) override {
    // Searched for before forking: between fork and exec only
    // async-signal-safe calls are allowed, and a PATH search allocates.
    const std::optional<std::string> found = FindProgramOnPath(kOpener);
    if (!found) return;  // no desktop opener: nothing to report
    const std::string& opener = *found;
    char* const argv[] = {const_cast<char*>(kOpener), const_cast<char*>(path.c_str()), nullptr};

    const pid_t child = ::fork();
    if (child < 0) return;
    if (child == 0) {
      // The first child leaves our session and starts the opener as its own
      // child, then ends at once: the opener is adopted by init, which reaps
      // it, and we reap this child below without waiting for the viewer.
      ::setsid();
      const pid_t grandchild = ::_Fork();
      if (grandchild == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd >= 0) {
          ::dup2(null_fd, STDIN_FILENO);
          if (null_fd != STDIN_FILENO) ::close(null_fd);
        }
        ::close_range(3, ~0U, 0);
        ::execv(opener.c_str(), argv);
        ::_exit(127);
      }
      ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
};

}  // namespace

std::unique_ptr<Shell> CreateNativeShell() { return std::make_unique<PosixShell>(); }

}  // namespace korvane
