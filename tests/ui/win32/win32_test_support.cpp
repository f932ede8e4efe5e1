// The user's side of the Win32 window tests.
#include "tests/ui/win32/win32_test_support.h"

#include <algorithm>
#include <utility>

#include "platform/win32_support.h"
#include "ui/win32/win32_windowing.h"

namespace korvane::testing {

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string TextOf(HWND window) {
  std::wstring text(4096, L'\0');
  // An edit field keeps its text to itself: it must be asked.
  const int n = ClassOf(window) == L"Edit"
                    ? GetWindowTextW(window, text.data(), static_cast<int>(text.size()))
                    : InternalGetWindowText(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(n, 0)));
  return Narrow(text);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

HWND FindDialog(const std::string& caption) {
  struct Search {
    std::string caption;
    HWND found = nullptr;
  } search{caption};
  EnumWindows(
      [](HWND w, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process != GetCurrentProcessId() || IsWindowVisible(w) == FALSE ||
            ClassOf(w) != L"#32770" || (!s.caption.empty() && TextOf(w) != s.caption)) {
          return TRUE;
        }
        s.found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> ChildrenOf(HWND parent, const wchar_t* window_class) {
  struct Search {
    std::wstring window_class;
    std::vector<HWND> found;
  } search{window_class, {}};
  EnumChildWindows(
      parent,
      [](HWND w, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        if (ClassOf(w) == s.window_class) s.found.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FocusOf(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(thread, &info) == FALSE) return nullptr;
  return info.hwndFocus;
}

void PressKey(DWORD thread, UINT key, bool alt) {
  HWND target = FocusOf(thread);
  const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
  if (alt) down |= LPARAM{1} << 29;  // the context code: Alt is held
  const LPARAM up = down | (LPARAM{1} << 30) | (LPARAM{1} << 31);
  PostMessageW(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, down);
  PostMessageW(target, alt ? WM_SYSKEYUP : WM_KEYUP, key, up);
}

void Click(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  // Input as the mouse gives it, in the coordinates of the whole screen
  // (0 to 65535): it goes where the system sends a click at that point, so a
  // disabled control does not get it.
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  INPUT input[3] = {};
  for (INPUT& i : input) {
    i.type = INPUT_MOUSE;
    i.mi.dx = MulDiv((r.left + r.right) / 2, 65536, width) + 1;
    i.mi.dy = MulDiv((r.top + r.bottom) / 2, 65536, height) + 1;
    i.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  }
  input[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
  input[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
  SendInput(3, input, sizeof(INPUT));
}

RECT RectIn(HWND window, HWND parent) {
  RECT r{};
  GetWindowRect(window, &r);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool Painted(HWND window) { return GetUpdateRect(window, nullptr, FALSE) == FALSE; }

bool PaintingDone(HWND window) {
  if (!Painted(window)) return false;
  // A message sent from another thread is handled only between two of the
  // window thread's messages, so once it is answered, a paint that had begun
  // has ended.
  DWORD_PTR answer = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer) != 0;
}

Pixels::Pixels(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  width_ = r.right - r.left;
  height_ = r.bottom - r.top;
  bits_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  HDC source = GetDC(window);
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width_;
  info.bmiHeader.biHeight = -height_;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width_, height_, source, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* data = static_cast<const std::uint32_t*>(bits);
  std::copy(data, data + bits_.size(), bits_.begin());
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, source);
}

COLORREF Pixels::at(int x, int y) const {
  const std::uint32_t p = bits_[static_cast<std::size_t>(y) * width_ + x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

namespace {
WindowThread* g_window_thread = nullptr;
}  // namespace

WindowThread::WindowThread() : id_(GetCurrentThreadId()) {
  g_window_thread = this;
  timer_ = SetTimer(nullptr, 0, 10, &Tick);
}

WindowThread::~WindowThread() {
  KillTimer(nullptr, timer_);
  g_window_thread = nullptr;
}

std::shared_future<void> WindowThread::Post(std::function<void()> work) {
  auto task = std::make_shared<Task>();
  task->work = std::move(work);
  std::shared_future<void> done = task->done.get_future().share();
  const std::lock_guard<std::mutex> lock(mutex_);
  waiting_.push_back(std::move(task));
  return done;
}

void CALLBACK WindowThread::Tick(HWND /*window*/, UINT /*message*/, UINT_PTR /*id*/,
                                 DWORD /*time*/) {
  if (g_window_thread != nullptr) g_window_thread->RunWaiting();
}

void WindowThread::RunWaiting() {
  // One task at a time: a task may open a modal box, inside which the next
  // tick runs the tasks that follow it.
  for (;;) {
    std::shared_ptr<Task> task;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (waiting_.empty()) return;
      task = waiting_.front();
      waiting_.erase(waiting_.begin());
    }
    task->work();
    task->done.set_value();
  }
}

void CloseMainWindow() { PostMessageW(ui::Win32MainWindow(), WM_SYSCOMMAND, SC_CLOSE, 0); }

User::User(std::function<void()> script)
    : thread_([script = std::move(script)] {
        // The window must be up before a user can do anything with it.
        Eventually([] {
          HWND main = ui::Win32MainWindow();
          return main != nullptr && IsWindowVisible(main) != FALSE &&
                 IsChild(main, FocusOf(GetWindowThreadProcessId(main, nullptr))) != FALSE;
        });
        script();
        HWND main = ui::Win32MainWindow();
        if (main != nullptr && IsWindowVisible(main) != FALSE) CloseMainWindow();
      }) {}

User::~User() { thread_.join(); }

}  // namespace korvane::testing
