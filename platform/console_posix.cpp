// POSIX console: interrupt signals are blocked in every thread and taken by
// sigwait on the watch's thread.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/console.h"

namespace korvane {
namespace {

// The one list of watched signals: the constructor blocks it and Watch waits on it, so the two
// cannot drift apart. A signal waited for but not blocked could still act by its default and end
// the program.
sigset_t InterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

class PosixInterruptWatch final : public InterruptWatch {
 public:
  explicit PosixInterruptWatch(std::function<void()> on_interrupt)
      : on_interrupt_(std::move(on_interrupt)) {
    // Blocked before the thread starts, because a new thread inherits its creator's mask. The old
    // mask is kept for the destructor, which restores it only for the thread it runs on.
    const sigset_t set = InterruptSignals();
    if (const int e = ::pthread_sigmask(SIG_BLOCK, &set, &previous_); e != 0) {
      throw std::system_error(e, std::generic_category(), "pthread_sigmask");
    }
    // A closed standard output (korvane-sync | head) must not end the
    // program in the middle of a write: the write fails, and the run goes on.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previous_pipe_);
    thread_ = std::thread([this] { Watch(); });
  }

  ~PosixInterruptWatch() override {
    // Set before the wake-up signal, so that Watch sees it when sigwait returns and does not take
    // this SIGHUP for a user's request.
    closing_ = true;
    ::pthread_kill(thread_.native_handle(), SIGHUP);  // wakes the sigwait
    // Also waits for a callback still running, so the callback must not destroy the watch itself.
    // The old mask and SIGPIPE action come back only after this.
    thread_.join();
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    ::sigaction(SIGPIPE, &previous_pipe_, nullptr);
  }

  PosixInterruptWatch(const PosixInterruptWatch&) = delete;
  PosixInterruptWatch& operator=(const PosixInterruptWatch&) = delete;

 private:
  void Watch() {
    const sigset_t set = InterruptSignals();
    bool told = false;
    while (true) {
      int signal = 0;
      // Takes a pending signal without running a handler, so the callback runs as ordinary code on
      // this thread and may lock or allocate.
      if (::sigwait(&set, &signal) != 0) continue;
      if (closing_) return;
      if (!told) {
        // Later signals are still taken here and dropped; left pending, they would strike once the
        // destructor unblocks them.
        told = true;
        on_interrupt_();
      }
    }
  }

  std::function<void()> on_interrupt_;
  sigset_t previous_{};
  struct sigaction previous_pipe_ {};
  std::atomic<bool> closing_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<InterruptWatch> WatchForInterrupt(std::function<void()> on_interrupt) {
  return std::make_unique<PosixInterruptWatch>(std::move(on_interrupt));
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool SameDestination(std::FILE* a, std::FILE* b) {
  struct stat sa {};
  struct stat sb {};
  const int fa = ::fileno(a);
  const int fb = ::fileno(b);
  // The checks run left to right: without a successful fstat on both, two zeroed structs would
  // compare equal. Inode numbers are unique only within a device, hence both fields.
  return fa >= 0 && fb >= 0 && ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void WriteText(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace korvane
