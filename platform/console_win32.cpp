// Windows console: the console's control events through SetConsoleCtrlHandler,
// and text that reaches a console as UTF-16.
#include <io.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/console.h"
#include "platform/win32_support.h"

namespace korvane {
namespace {

// Within the 5 s that the system waits for a handler after a close, logoff
// or shutdown event before it ends the program anyway.
constexpr auto kCloseWait = std::chrono::milliseconds(4500);

// The handler is a plain function that the system calls on a thread of its
// own: what it needs lives here, guarded by the mutex. Never destroyed: a
// handler may still wait on it while the program ends.
struct WatchState {
  std::mutex mutex;
  std::condition_variable ended;
  std::function<void()>* callback = nullptr;  // the live watch's; null: none
  bool told = false;
};

WatchState& State() {
  static auto* const state = new WatchState;
  return *state;
}

BOOL WINAPI OnControlEvent(DWORD event) {
  WatchState& state = State();
  std::unique_lock lock(state.mutex);
  if (state.callback == nullptr) return FALSE;  // the system's default
  if (!state.told) {
    state.told = true;
    // Under the lock: the watch, and what the callback uses, cannot go
    // while it runs.
    (*state.callback)();
  }
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // Returning lets the system end the program: first let it finish the
    // orderly stop (the run log closed, the temporary files gone).
    state.ended.wait_for(lock, kCloseWait, [&state] { return state.callback == nullptr; });
  }
  return TRUE;
}

class Win32InterruptWatch final : public InterruptWatch {
 public:
  explicit Win32InterruptWatch(std::function<void()> on_interrupt)
      : on_interrupt_(std::move(on_interrupt)) {
    WatchState& state = State();
    {
      const std::lock_guard lock(state.mutex);
      state.callback = &on_interrupt_;
      state.told = false;
    }
    if (!::SetConsoleCtrlHandler(&OnControlEvent, TRUE)) {
      const auto error = static_cast<int>(::GetLastError());
      const std::lock_guard lock(state.mutex);
      state.callback = nullptr;
      throw std::system_error(error, std::system_category(), "SetConsoleCtrlHandler");
    }
  }

  ~Win32InterruptWatch() override {
    ::SetConsoleCtrlHandler(&OnControlEvent, FALSE);
    WatchState& state = State();
    {
      const std::lock_guard lock(state.mutex);
      state.callback = nullptr;
    }
    state.ended.notify_all();
  }

  Win32InterruptWatch(const Win32InterruptWatch&) = delete;
  Win32InterruptWatch& operator=(const Win32InterruptWatch&) = delete;

 private:
  std::function<void()> on_interrupt_;
};

// The console behind `handle`, if it is one.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace

std::unique_ptr<InterruptWatch> WatchForInterrupt(std::function<void()> on_interrupt) {
  return std::make_unique<Win32InterruptWatch>(std::move(on_interrupt));
}

bool StandardErrorIsTerminal() { return IsConsole(::GetStdHandle(STD_ERROR_HANDLE)); }

bool SameDestination(std::FILE* a, std::FILE* b) {
  const auto handle_of = [](std::FILE* stream) -> HANDLE {
    const int fd = _fileno(stream);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands handles out as numbers
    return fd < 0 ? nullptr : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  };
  const HANDLE ha = handle_of(a);
  const HANDLE hb = handle_of(b);
  // A process has one console: two console streams both reach it.
  if (IsConsole(ha) || IsConsole(hb)) return IsConsole(ha) && IsConsole(hb);
  BY_HANDLE_FILE_INFORMATION ia{};
  BY_HANDLE_FILE_INFORMATION ib{};
  return ha != nullptr && hb != nullptr && ha != INVALID_HANDLE_VALUE &&
         hb != INVALID_HANDLE_VALUE && ::GetFileType(ha) == FILE_TYPE_DISK &&
         ::GetFileType(hb) == FILE_TYPE_DISK && ::GetFileInformationByHandle(ha, &ia) != 0 &&
         ::GetFileInformationByHandle(hb, &ib) != 0 &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

void WriteText(std::FILE* stream, std::string_view text) {
  // What stdio holds goes first, so the order stays the program's.
  std::fflush(stream);
  const int fd = _fileno(stream);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands handles out as numbers
  const auto handle = fd < 0 ? nullptr : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (!IsConsole(handle)) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    return;
  }
  const std::wstring wide = Widen(text);
  std::size_t done = 0;
  while (done < wide.size()) {
    // A console takes a bounded amount at once.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
    DWORD written = 0;
    if (!::WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0) {
      return;
    }
    done += written;
  }
}

}  // namespace korvane
