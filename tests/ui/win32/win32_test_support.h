// What the tests of the Win32 window use to act as a user: a second thread
// that finds the program's windows, reads their texts and pixels without
// waiting for the window's thread, presses keys and clicks, and hands work to
// the window's thread while its event loop or a modal box runs.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvane::testing {

// Polls `done` every few milliseconds until it holds; false after `timeout`.
bool Eventually(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The text of a window read without a message to its thread, which may be
// busy (running a tool, say); an edit field's is asked for, so its thread
// must be handling messages.
std::string TextOf(HWND window);

std::wstring ClassOf(HWND window);

// The visible top-level dialog of this process with the given caption
// (an empty caption: any), or null.
HWND FindDialog(const std::string& caption = "");

// The children of `parent` of one window class, in order.
std::vector<HWND> ChildrenOf(HWND parent, const wchar_t* window_class);

// The window that has the keyboard focus on `thread`'s queue.
HWND FocusOf(DWORD thread);

// A key pressed and let go on the window that has the focus of `thread`.
// `alt` sends it as a system key with Alt held (Alt+F4).
void PressKey(DWORD thread, UINT key, bool alt = false);

// A left click in the middle of `window`.
void Click(HWND window);

// `window`'s rectangle in the client coordinates of `parent`.
RECT RectIn(HWND window, HWND parent);

// True when `window` has nothing left to paint. A paint under way counts as
// done: its update region is emptied when it begins.
bool Painted(HWND window);

// True when `window` has nothing left to paint and no paint of it is under
// way, so its pixels are whole. Its thread must be handling messages (false
// after 5 s when it is not).
bool PaintingDone(HWND window);

// The client area of a window as its device context holds it.
class Pixels {
 public:
  explicit Pixels(HWND window);
  int width() const { return width_; }
  int height() const { return height_; }
  // RGB of a pixel, as RGB() builds it.
  COLORREF at(int x, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> bits_;  // top-down rows of 0x00RRGGBB
};

// Hands work to the thread that made it (the window's thread): the work runs
// there at its next timer tick, inside whatever loop is running then (the
// event loop, a pump, a modal box).
class WindowThread {
 public:
  WindowThread();
  ~WindowThread();
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  DWORD id() const { return id_; }
  // Runs `work` there and returns at once; the future is ready when it has run.
  std::shared_future<void> Post(std::function<void()> work);
  // Runs `work` there and waits for it.
  void Call(std::function<void()> work) { Post(std::move(work)).wait(); }

 private:
  static void CALLBACK Tick(HWND window, UINT message, UINT_PTR id, DWORD time);
  void RunWaiting();

  struct Task {
    std::function<void()> work;
    std::promise<void> done;
  };
  DWORD id_;
  UINT_PTR timer_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Task>> waiting_;
};

// The user: runs a script on its own thread while the window's thread runs
// its event loop, once the window is up with the focus in it. When the script ends without having
// closed the window, the window is closed so that the loop returns.
class User {
 public:
  explicit User(std::function<void()> script);
  ~User();
  User(const User&) = delete;
  User& operator=(const User&) = delete;

 private:
  std::thread thread_;
};

// Asks the main window to close as its close box does.
void CloseMainWindow();

}  // namespace korvane::testing
