// The Win32 body of the windowing layer under Wine on a virtual X display:
// the window as built, the rows as drawn (read back from the window's
// pixels), the boxes and the folder chooser answered as a user would, and
// the event loop's close and quit. A second thread plays the user while the
// test's thread runs the window.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win32_support.h"
#include "tests/support/recording_display.h"
#include "tests/support/scripted_file_system.h"
#include "tests/support/temp_tree.h"
#include "tests/ui/stub_services.h"
#include "tests/ui/win32/win32_test_support.h"
#include "ui/main_form.h"
#include "ui/native_windowing.h"
#include "ui/win32/win32_windowing.h"

namespace korvane {
namespace {

using ::korvane::testing::ChildrenOf;
using ::korvane::testing::ClassOf;
using ::korvane::testing::Click;
using ::korvane::testing::CloseMainWindow;
using ::korvane::testing::Eventually;
using ::korvane::testing::FindDialog;
using ::korvane::testing::FocusOf;
using ::korvane::testing::PaintingDone;
using ::korvane::testing::Pixels;
using ::korvane::testing::PressKey;
using ::korvane::testing::RecordingShell;
using ::korvane::testing::RectIn;
using ::korvane::testing::TempTree;
using ::korvane::testing::TextOf;
using ::korvane::testing::UnusedConverter;
using ::korvane::testing::User;
using ::korvane::testing::WindowThread;

// The first line of the settings SetRoots() scripts. A test that puts another line in its place
// gets an error box while the form is being created.
const std::string kHeader = "[Velmor's Korvane Synchronizer]";

// Settings files held in memory: the window tests need no disk.
class LineReader : public TextReader {
 public:
  explicit LineReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  // next_ is the index of the next unread line, so the end is reached when it equals the number of
  // lines; with no lines at all that is so from the start.
  bool AtEnd() override { return next_ >= lines_.size(); }
  // Reading past the end gives an empty string and leaves next_ where it is, so a caller that does
  // not ask AtEnd() first cannot index beyond the vector.
  std::string ReadLine() override { return AtEnd() ? std::string() : lines_[next_++]; }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// Serves the same scripted lines for whatever path is opened. Each open copies `settings` into a
// new reader that starts at the first line, so a change to `settings` reaches later opens but not
// a reader already handed out.
class SettingsFileSystem : public testing::ScriptedFileSystem {
 public:
  std::vector<std::string> settings;
  std::unique_ptr<TextReader> OpenTextFile(const std::string& /*path*/) override {
    return std::make_unique<LineReader>(settings);
  }
  // The settings saved at the close (written under a temporary name) take
  // their place: no error box waits at the end of a test.
  FileOutcome ReplaceFile(const std::string& /*from*/, const std::string& /*to*/) override {
    return FileOutcome::kDone;
  }
};

HWND Control(const std::string& name) { return ui::Win32Control(name); }
HWND Main() { return ui::Win32MainWindow(); }

// Goes through RGB() because a COLORREF keeps red in its lowest byte, the reverse of the usual
// 0xRRGGBB way of writing a colour. Pixels::at() builds its result the same way, so the two can be
// compared directly.
COLORREF ToColorRef(ui::Color c) { return RGB(c.red, c.green, c.blue); }

// Runs the real form on the native windowing layer, with the file system, converter and shell
// replaced. The form is built by Create() and not by the constructor, so that a test can first
// change the settings the form reads while it is made.
class Win32WindowTest : public ::testing::Test {
 protected:
  Win32WindowTest() { SetRoots("C:\\Music\\", "D:\\MP3\\"); }
  // The form was given references to the windowing layer, the file system, the converter and the
  // shell, so it is destroyed first, while all of them still exist; the windowing layer follows.
  ~Win32WindowTest() override {
    form.reset();
    windowing.reset();
  }
  // Replaces the whole settings text, header included. It has to be called before Create(): the
  // form takes its folders from these lines as it is constructed.
  void SetRoots(const std::string& in, const std::string& out) {
    fs.settings = {kHeader, "InDir=" + in, "OutDir=" + out};
  }
  // Must be called on the thread that later calls Run(), since Windows delivers a window's
  // messages to the thread that created it. An error in the settings opens a modal box in here,
  // and the call then returns only once somebody has answered it.
  TMainForm& Create() {
    int argc = 0;
    windowing = ui::CreateNativeWindowing(argc, nullptr);
    form = std::make_unique<TMainForm>(*windowing, fs, converter, shell, "C:\\prog\\Korvane.exe",
                                       ProgramPlaces::AllIn("C:\\prog\\"));
    return *form;
  }
  int Run() { return windowing->Run(); }

  SettingsFileSystem fs;
  UnusedConverter converter;
  RecordingShell shell;
  std::unique_ptr<ui::Windowing> windowing;
  std::unique_ptr<TMainForm> form;
};

// ---- The window as built.

TEST_F(Win32WindowTest, WindowAndControlsAsDesigned) {
  // 3 + 40 + 1 = 44 characters, more than the field can show at once. The check of Edit1 further
  // down proves that the control still holds the whole path.
  const std::string long_root = "C:\\" + std::string(40, 'a') + "\\";
  SetRoots(long_root, "D:\\MP3\\");
  Create();
  HWND main = Main();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(TextOf(main), "Korvane");
  RECT client{};
  GetClientRect(main, &client);
  EXPECT_EQ(client.right - client.left, 528);
  EXPECT_EQ(client.bottom - client.top, 636);
  // Fixed size, with the system menu and close box only; its own taskbar
  // button.
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(main, GWL_STYLE));
  // Both masks are compared as a whole: WS_CAPTION is itself made of two bits, so a test for "not
  // zero" would pass with only one of them set.
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
  EXPECT_NE(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
  EXPECT_EQ(GetWindow(main, GW_OWNER), nullptr);

  const struct {
    const char* name;
    const wchar_t* window_class;
    // In client coordinates of the main window, with right and bottom just outside the control, as
    // Windows rectangles have it: Edit1 from 8 to 225 is 217 pixels wide, and from 27 to 48 it is
    // 21 high.
    RECT rect;  // left, top, right, bottom
  } fixed[] = {
      {"Edit1", L"Edit", {8, 27, 225, 48}},
      {"Edit2", L"Edit", {275, 27, 492, 48}},
      {"SpeedButton1", L"Button", {231, 26, 254, 49}},
      {"SpeedButton2", L"Button", {498, 26, 521, 49}},
      {"ListBox1", L"ListBox", {8, 73, 520, 313}},
      {"ListBox2", L"ListBox", {8, 338, 520, 578}},
      {"StartBtn", L"Button", {445, 584, 520, 609}},
      {"ProgressBar1", L"msctls_progress32", {8, 615, 313, 628}},
      {"LabelDoing", L"Static", {8, 598, 439, 611}},
  };
  for (const auto& f : fixed) {
    HWND w = Control(f.name);
    ASSERT_NE(w, nullptr) << f.name;
    EXPECT_EQ(ClassOf(w), f.window_class) << f.name;
    const RECT r = RectIn(w, main);
    EXPECT_EQ(r.left, f.rect.left) << f.name;
    EXPECT_EQ(r.top, f.rect.top) << f.name;
    EXPECT_EQ(r.right, f.rect.right) << f.name;
    EXPECT_EQ(r.bottom, f.rect.bottom) << f.name;
  }

  // Labels that size themselves: placed by the design, as wide as their
  // text in the window's font (the design's widths are those of Windows'
  // own Tahoma), one line high.
  const struct {
    const char* name;
    POINT at;
    // Only the height is compared with the window. The width depends on the font installed, so it
    // is measured at run time instead.
    SIZE design;
    const char* text;
  } labels[] = {
      {"Label1", {319, 615}, {201, 13}, kLabel1Caption},
      {"Label2", {8, 8}, {61, 13}, "Input folder:"},
      {"Label3", {275, 8}, {69, 13}, "Output folder:"},
      {"Label4", {88, 54}, {25, 13}, "Files:"},
      {"Label5", {8, 54}, {54, 13}, "Input Files:"},
      {"Label6", {8, 319}, {62, 13}, "Output Files:"},
      {"Label7", {176, 54}, {39, 13}, "Folders:"},
      {"Label8", {275, 54}, {28, 13}, "Total:"},
      {"Label9", {176, 319}, {39, 13}, "Folders:"},
      {"Label10", {88, 319}, {25, 13}, "Files:"},
      {"Label11", {275, 319}, {28, 13}, "Total:"},
      {"Label12", {8, 584}, {26, 13}, "Task:"},
      {"LabelTask", {40, 584}, {16, 13}, "0/x"},
  };
  for (const auto& l : labels) {
    HWND w = Control(l.name);
    ASSERT_NE(w, nullptr) << l.name;
    EXPECT_EQ(ClassOf(w), L"Static") << l.name;
    EXPECT_EQ(TextOf(w), l.text) << l.name;
    const RECT r = RectIn(w, main);
    EXPECT_EQ(r.left, l.at.x) << l.name;
    EXPECT_EQ(r.top, l.at.y) << l.name;
    HDC dc = GetDC(w);
    // A fresh device context has the system font selected, not the control's, and would measure
    // other widths. The control is therefore asked for its font, and the text is measured with
    // that.
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)));
    const std::wstring text = Widen(l.text);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ReleaseDC(w, dc);
    EXPECT_EQ(r.right - r.left, extent.cx) << l.name;
    EXPECT_EQ(r.bottom - r.top, l.design.cy) << l.name;
  }
  EXPECT_LE(RectIn(Control("Label1"), main).right, 528);  // the caption fits

  // Every control in Tahoma of 11 pixels (8 points at 96 dots per inch).
  for (const char* name : {"Edit1", "SpeedButton1", "ListBox1", "StartBtn", "Label2"}) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control(name), WM_GETFONT, 0, 0)), sizeof font,
               &font);
    EXPECT_EQ(std::wstring(font.lfFaceName), L"Tahoma") << name;
    // A negative height asks for the height of the characters without the internal leading; a
    // positive one would mean the whole cell. 8 points * 96 / 72 = 10.67, rounded to 11.
    EXPECT_EQ(font.lfHeight, -11) << name;
  }

  // The folder fields: read-only, in the tab chain.
  for (const char* name : {"Edit1", "Edit2"}) {
    const auto field = static_cast<DWORD>(GetWindowLongPtrW(Control(name), GWL_STYLE));
    EXPECT_NE(field & ES_READONLY, 0u) << name;
    EXPECT_NE(field & WS_TABSTOP, 0u) << name;
  }
  EXPECT_EQ(TextOf(Control("Edit1")), long_root);
  // The tool buttons: no caption, no tab stop, a hand over them.
  for (const char* name : {"SpeedButton1", "SpeedButton2"}) {
    HWND b = Control(name);
    EXPECT_EQ(GetWindowTextLengthW(b), 0) << name;
    EXPECT_EQ(GetWindowLongPtrW(b, GWL_STYLE) & WS_TABSTOP, 0) << name;
    // The cursor is cleared before each button, so a hand left over from the one before cannot
    // make the check pass. The message is sent from the window's own thread, which matters because
    // GetCursor() reports the cursor of the calling thread.
    SetCursor(nullptr);
    SendMessageW(b, WM_SETCURSOR, reinterpret_cast<WPARAM>(b), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND)) << name;
  }
  EXPECT_EQ(TextOf(Control("StartBtn")), "Start");
  EXPECT_NE(IsWindowEnabled(Control("StartBtn")), FALSE);
  HWND bar = Control("ProgressBar1");
  // With TRUE the message returns the low limit of the range, with FALSE the high one.
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 100);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
  // The entry views: owner-drawn rows of 13 pixels that the control does
  // not hold, no height rounded to whole rows (the scroll bar shows once
  // there are rows to scroll).
  for (const char* name : {"ListBox1", "ListBox2"}) {
    HWND box = Control(name);
    const auto box_style = static_cast<DWORD>(GetWindowLongPtrW(box, GWL_STYLE));
    // LBS_NODATA means that the list box knows only the number of its rows and asks for each to be
    // drawn. Windows allows it only together with LBS_OWNERDRAWFIXED and without LBS_SORT or
    // LBS_HASSTRINGS, which the next two checks cover.
    const DWORD wanted = LBS_OWNERDRAWFIXED | LBS_NODATA | LBS_NOINTEGRALHEIGHT;
    EXPECT_EQ(box_style & wanted, wanted) << name;
    EXPECT_EQ(box_style & (LBS_SORT | LBS_HASSTRINGS | LBS_MULTIPLESEL), 0u) << name;
    EXPECT_EQ(SendMessageW(box, LB_GETITEMHEIGHT, 0, 0), 13) << name;
  }
}

TEST_F(Win32WindowTest, CaptionsSizeOrClipAndTheBarShowsFullPastItsMaximum) {
  Create();
  HWND main = Main();
  form->SetStageCaption("3/5: Creating output directory tree...");
  const RECT task = RectIn(Control("LabelTask"), main);
  EXPECT_EQ(task.left, 40);
  EXPECT_EQ(task.top, 584);
  EXPECT_GT(task.right - task.left, 150);  // sized to the longer text
  const std::string activity = "Transfering: C:\\" + std::string(300, 'x') + "\\a & b.flac";
  form->SetActivityCaption(activity);
  const RECT doing = RectIn(Control("LabelDoing"), main);
  EXPECT_EQ(doing.right - doing.left, 431);  // fixed: the rest is cut off
  EXPECT_EQ(doing.bottom - doing.top, 13);
  EXPECT_EQ(form->LabelDoing->Text(), activity);
  EXPECT_EQ(TextOf(Control("LabelDoing")), activity);

  HWND bar = Control("ProgressBar1");
  // Both helpers ask the control itself each time, so the checks see what is on the screen and not
  // a value remembered by the form.
  const auto range = [&] { return SendMessageW(bar, PBM_GETRANGE, FALSE, 0); };
  const auto position = [&] { return SendMessageW(bar, PBM_GETPOS, 0, 0); };
  form->SetProgressMax(5);
  form->SetProgressPosition(3);
  EXPECT_EQ(range(), 5);
  EXPECT_EQ(position(), 3);
  // 9 is past the maximum of 5, and the bar stops at 5, which shows as full.
  form->SetProgressPosition(9);
  EXPECT_EQ(position(), 5);
  // An empty range would show nothing at all: the bar is empty, then full.
  form->SetProgressMax(0);
  form->SetProgressPosition(0);
  EXPECT_GT(range(), 0);
  EXPECT_EQ(position(), 0);
  // With a maximum of 0 the control still has a range above zero, so position 0 shows an empty bar
  // and position 1, already past the maximum, has to read as the top of that range.
  form->SetProgressPosition(1);
  EXPECT_EQ(position(), range());
}

// The tips of the window's one tooltip control, by the control they belong to.
struct Tips {
  HWND tooltip = nullptr;
  std::vector<std::pair<HWND, std::string>> tools;
};

// Finds the tooltip among this process's top-level windows by its class and its owner, then asks
// it for its tools one by one. Without a tooltip window the result has a null handle and no tools.
// The tools come in the control's own order, so callers sort before they compare.
Tips TipsOf(HWND main) {
  Tips tips;
  EnumWindows(
      [](HWND w, LPARAM data) -> BOOL {
        // A callback without captures is needed to convert to the plain function pointer
        // EnumWindows() takes, so the result travels through the LPARAM, and the owner is compared
        // with Main() rather than with the parameter.
        auto& t = *reinterpret_cast<Tips*>(data);
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == GetCurrentProcessId() && ClassOf(w) == TOOLTIPS_CLASSW &&
            GetWindow(w, GW_OWNER) == Main()) {
          t.tooltip = w;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tips));
  if (tips.tooltip == nullptr) return tips;
  const auto count = SendMessageW(tips.tooltip, TTM_GETTOOLCOUNT, 0, 0);
  for (int k = 0; k < count; ++k) {
    // Cleared for every tool, so that one without a text yields an empty string and not the text
    // of the tool before it. The control writes straight into this buffer, which works because it
    // belongs to the same process.
    wchar_t text[1024] = {};
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.lpszText = text;
    SendMessageW(tips.tooltip, TTM_ENUMTOOLSW, k, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.hwnd, main);
    // The id of a tool is read as the window handle of the control it belongs to, while info.hwnd
    // is the main window that contains it. That is what lets the tests compare tips with
    // Control(name).
    tips.tools.emplace_back(reinterpret_cast<HWND>(info.uId), Narrow(text));
  }
  return tips;
}

TEST_F(Win32WindowTest, TooltipsAlwaysOnOneLineForTheButtonsAndLongRoots) {
  const std::string long_root = "C:\\Music\\" + std::string(29, 'b') + "\\";  // 38 characters
  SetRoots(long_root, "D:\\" + std::string(33, 'c') + "\\");                  // 37 characters
  Create();
  const Tips tips = TipsOf(Main());
  ASSERT_NE(tips.tooltip, nullptr);
  // Shown whether or not the window is the foreground one, and never
  // broken into lines (a long path would break at its backslashes).
  EXPECT_NE(GetWindowLongPtrW(tips.tooltip, GWL_STYLE) & TTS_ALWAYSTIP, 0);
  EXPECT_NE(GetWindowLongPtrW(tips.tooltip, GWL_STYLE) & TTS_NOPREFIX, 0);
  EXPECT_EQ(SendMessageW(tips.tooltip, TTM_GETMAXTIPWIDTH, 0, 0), -1);
  // Edit2 is missing on purpose: its root of 3 + 33 + 1 = 37 characters is short enough to go
  // without a tip, while the longer root in Edit1 gets one.
  const std::vector<std::pair<HWND, std::string>> expected = {
      {Control("Edit1"), long_root},
      {Control("SpeedButton1"), "Choose input folder"},
      {Control("SpeedButton2"), "Choose output folder"},
  };
  std::vector<std::pair<HWND, std::string>> tools = tips.tools;
  // Pairs sort by window handle first, and handle values differ from run to run, so both lists are
  // sorted before they are compared.
  std::sort(tools.begin(), tools.end());
  std::vector<std::pair<HWND, std::string>> wanted = expected;
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(tools, wanted);

  // The rule switches a field's tip on and off as its text changes.
  TMainForm& f = *form;
  // The two fields change places: Edit1 drops to 9 characters and must lose its tip, Edit2 grows
  // to 3 + 40 + 1 = 44 and must gain one. The buttons' tips have to survive both changes.
  f.Edit1->SetText("C:\\short\\");
  TMainForm::ApplyPathTooltipRule(*f.Edit1);
  f.Edit2->SetText("D:\\" + std::string(40, 'd') + "\\");
  TMainForm::ApplyPathTooltipRule(*f.Edit2);
  tools = TipsOf(Main()).tools;
  std::sort(tools.begin(), tools.end());
  wanted = {{Control("Edit2"), "D:\\" + std::string(40, 'd') + "\\"},
            {Control("SpeedButton1"), "Choose input folder"},
            {Control("SpeedButton2"), "Choose output folder"}};
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(tools, wanted);
}

// ---- The window on the screen: centred, its background, the keyboard.

TEST_F(Win32WindowTest, ShownCentredOnButtonFaceAndTabbedInOrder) {
  Create();
  std::vector<std::string> chain;
  // The script runs on a second thread while Run() below serves the window. A failed ASSERT leaves
  // only the script; User then closes a window that is still visible, so Run() returns and the
  // test ends.
  const User user([&] {
    HWND main = Main();
    RECT frame{};
    GetWindowRect(main, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTOPRIMARY), &monitor);
    // The sum of two opposite edges is twice the centre, which avoids halves. A difference of 2
    // therefore allows the centres to be one pixel apart, as rounding may put them.
    EXPECT_LE(std::abs((frame.left + frame.right) - (monitor.rcWork.left + monitor.rcWork.right)),
              2);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (monitor.rcWork.top + monitor.rcWork.bottom)),
              2);
    // Pixels copies what is on the screen at that moment, so a paint still under way would give
    // half-drawn content.
    ASSERT_TRUE(Eventually([&] { return PaintingDone(main); }));
    const Pixels pixels(main);
    EXPECT_EQ(pixels.at(380, 560 + 30), GetSysColor(COLOR_BTNFACE));  // between the controls
    EXPECT_EQ(pixels.at(260, 12), GetSysColor(COLOR_BTNFACE));

    const DWORD thread = GetWindowThreadProcessId(main, nullptr);
    const std::vector<std::string> names = {"Edit1", "Edit2", "ListBox1", "StartBtn", "ListBox2"};
    // Names the control that has the focus on the window's thread. Anything outside the list, such
    // as a tool button or no focus at all, becomes "other" and so shows up in the chain as a
    // mismatch.
    auto focused = [&] {
      const HWND focus = FocusOf(thread);
      for (const std::string& n : names) {
        if (Control(n) == focus) return n;
      }
      return std::string("other");
    };
    ASSERT_TRUE(Eventually([&] { return focused() == "Edit1"; })) << focused();
    // Five presses for five controls, so the last one must wrap round to Edit1. PressKey() posts
    // to whichever window has the focus at that moment, so each press waits for the focus to move
    // before the next. If it stays put, the old name is recorded and the comparison after Run()
    // fails.
    for (int k = 0; k < 5; ++k) {
      const std::string before = focused();
      PressKey(thread, VK_TAB);
      Eventually([&] { return focused() != before; }, std::chrono::seconds(5));
      chain.push_back(focused());
    }
    CloseMainWindow();
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(chain,
            (std::vector<std::string>{"Edit2", "ListBox1", "StartBtn", "ListBox2", "Edit1"}));
}

TEST_F(Win32WindowTest, FoldersFieldsCanBeSelectedAndCopiedNotEdited) {
  Create();
  std::string copied;
  const User user([&] {
    HWND edit = Control("Edit1");
    // Typing and pasting change nothing.
    PostMessageW(edit, WM_CHAR, 'x', 1);
    SendMessageW(edit, WM_PASTE, 0, 0);
    // 0 and -1 select the whole text, and WM_COPY takes only what is selected. Both are sent, not
    // posted, so the copy has been handled by the time the clipboard is opened below.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_COPY, 0, 0);
    // If the clipboard cannot be opened or holds no text, `copied` stays empty and the check after
    // Run() fails.
    if (OpenClipboard(nullptr) != FALSE) {
      if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        copied = Narrow(static_cast<const wchar_t*>(GlobalLock(data)));
        GlobalUnlock(data);
      }
      CloseClipboard();
    }
    EXPECT_EQ(TextOf(edit), "C:\\Music\\");
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(copied, "C:\\Music\\");
  EXPECT_EQ(form->Edit1->Text(), "C:\\Music\\");
}

// ---- Drawing the entry views.

// How many pixels of a row are darker than half its background: the text's.
int Ink(const Pixels& pixels, int top, int height, int right) {
  int ink = 0;
  for (int y = top; y < top + height; ++y) {
    // The green part stands in for brightness, which works for dark text as long as the
    // background's own green is at least 128. `right` is exclusive, so passing width() covers the
    // full row.
    for (int x = 0; x < right; ++x) ink += GetGValue(pixels.at(x, y)) < 128 ? 1 : 0;
  }
  return ink;
}

TEST_F(Win32WindowTest, FolderRowsOnTheTintWithoutMarkerFileRowsOnWhite) {
  Create();
  const std::vector<std::string> entries = {"C:\\m\\Artist<DIR>", "C:\\m\\Artist",
                                            "C:\\m\\Artist<DIR>",
                                            "C:\\m\\" + std::string(300, 'w')};
  const std::vector<bool> folder = {true, false, true, false};
  // Made on the test's thread because its timer ticks on the thread that creates it, and that is
  // the one that runs the window. It is declared before `user` so that the script's thread has
  // been joined before this object goes.
  WindowThread window_thread;
  const User user([&] {
    HWND box = Control("ListBox1");
    // The form belongs to the window's thread, so the script hands the change over and waits for
    // it. Call() relies on Run() or a modal loop delivering the timer ticks; made from the
    // window's own thread it would wait forever.
    window_thread.Call(
        [&] { form->ReplaceRows(Side::kInput, testing::RowsOf(entries, folder, 5)); });
    ASSERT_TRUE(Eventually([&] { return PaintingDone(box); }));
    const Pixels before(box);
    const COLORREF tint = ToColorRef(kFolderTint);
    const COLORREF white = RGB(255, 255, 255);
    // Rows are 13 pixels high, so row k covers 13k to 13k + 12 and 13k + 6 is its middle. At x =
    // 450 the short texts have long ended and the background shows.
    EXPECT_EQ(before.at(450, 6), tint);
    EXPECT_EQ(before.at(450, 13 + 6), white);
    EXPECT_EQ(before.at(450, 26 + 6), tint);
    EXPECT_EQ(before.at(450, 52 + 6), white);  // below the last row
    EXPECT_EQ(before.at(2, 0), tint);          // from the row's first pixel on
    // The folder row shows the same text as the file row "Artist": no marker.
    const int folder_ink = Ink(before, 0, 13, before.width());
    EXPECT_GT(folder_ink, 20);
    EXPECT_EQ(folder_ink, Ink(before, 13, 13, before.width()));
    // Drawn from the row's left edge; a text wider than the view is cut at
    // its right edge.
    EXPECT_GT(Ink(before, 13, 13, 3), 0);
    // The ink of the whole row minus that of all but its last 10 columns is the ink in those 10
    // columns. More than none means that the long text runs on to the edge of the view.
    EXPECT_GT(Ink(before, 39, 13, before.width()) - Ink(before, 39, 13, before.width() - 10), 0);

    // A selected row is drawn like any other, and selecting moves no focus.
    const DWORD thread = GetWindowThreadProcessId(box, nullptr);
    const HWND focus = FocusOf(thread);
    window_thread.Call([&] { form->SelectInputRow(2); });
    EXPECT_EQ(SendMessageW(box, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(FocusOf(thread), focus);
    ASSERT_TRUE(Eventually([&] { return PaintingDone(box); }));
    const Pixels selected(box);
    // Row 2 covers y from 26 to 38. Every pixel must equal the picture taken before the selection,
    // which rules out a highlight as well as a focus frame.
    for (int y = 26; y < 39; ++y) {
      for (int x = 0; x < selected.width(); ++x) {
        ASSERT_EQ(selected.at(x, y), before.at(x, y)) << x << "," << y;
      }
    }
  });
  EXPECT_EQ(Run(), 0);
}

TEST_F(Win32WindowTest, AMillionRowsShowAtOnceAndNewRowsStartAtTheTop) {
  Create();
  std::vector<std::string> entries;
  entries.reserve(1'000'000);
  for (int i = 0; i < 1'000'000; ++i) {
    entries.push_back("C:\\m\\Artist " + std::to_string(i / 100) + "\\Track " + std::to_string(i));
  }
  const std::vector<bool> folder(entries.size(), false);
  // Fewer rows, but more than the view shows: nothing forces it back to the top.
  const std::vector<std::string> fewer(entries.begin(), entries.begin() + 1000);
  const std::vector<bool> fewer_folder(fewer.size(), false);
  WindowThread window_thread;
  const User user([&] {
    HWND box = Control("ListBox1");
    const DWORD thread = GetWindowThreadProcessId(box, nullptr);
    const HWND focus = FocusOf(thread);
    EXPECT_EQ(focus, Control("Edit1"));
    // Both steps go in one task, so no other work handed to the window's thread comes between
    // filling the list and selecting its last row.
    window_thread.Call([&] {
      form->ReplaceRows(Side::kInput, testing::RowsOf(entries, folder, 5));
      form->SelectInputRow(999'999);
    });
    EXPECT_EQ(SendMessageW(box, LB_GETCOUNT, 0, 0), 1'000'000);
    EXPECT_NE(GetWindowLongPtrW(box, GWL_STYLE) & WS_VSCROLL, 0);
    EXPECT_EQ(SendMessageW(box, LB_GETCURSEL, 0, 0), 999'999);
    const auto top = SendMessageW(box, LB_GETTOPINDEX, 0, 0);
    EXPECT_LE(top, 999'999);
    // 240 / 13 is 18 in whole numbers, so the first row shown must be at least 999,981 for the
    // check to hold.
    EXPECT_GT(top + 240 / 13, 999'999 - 1);  // the selected row is in view
    EXPECT_EQ(FocusOf(thread), focus);
    // Replacing the rows starts the view again at its first row.
    window_thread.Call(
        [&] { form->ReplaceRows(Side::kInput, testing::RowsOf(fewer, fewer_folder, 5)); });
    EXPECT_EQ(SendMessageW(box, LB_GETCOUNT, 0, 0), 1000);
    EXPECT_EQ(SendMessageW(box, LB_GETTOPINDEX, 0, 0), 0);
    // LB_ERR means no selection: the row selected in the old list must not carry over to the new
    // one.
    EXPECT_EQ(SendMessageW(box, LB_GETCURSEL, 0, 0), LB_ERR);
  });
  EXPECT_EQ(Run(), 0);
}

// ---- Boxes.

enum class Act { kOkButton, kCancelButton, kEnter, kEsc, kAltF4, kCloseBox };

const char* Name(Act act) {
  switch (act) {
    case Act::kOkButton:
      return "OK button";
    case Act::kCancelButton:
      return "Cancel button";
    case Act::kEnter:
      return "Enter";
    case Act::kEsc:
      return "Esc";
    case Act::kAltF4:
      return "Alt+F4";
    case Act::kCloseBox:
      return "close box";
  }
  return "?";
}

// Acts on the box and returns without waiting for it to close, so callers wait afterwards for the
// future or for the box to vanish. The key cases go to whichever window has the focus on the box's
// thread, so the box must already have it.
void Answer(HWND box, Act act) {
  const DWORD thread = GetWindowThreadProcessId(box, nullptr);
  switch (act) {
    case Act::kOkButton:
      // The chooser's and the message boxes' buttons are both found by the standard ids, so one
      // function serves all of these dialogs. Click() goes through the system's mouse input, so
      // the button must be uncovered on the screen.
      Click(GetDlgItem(box, IDOK));
      break;
    case Act::kCancelButton:
      Click(GetDlgItem(box, IDCANCEL));
      break;
    case Act::kEnter:
      PressKey(thread, VK_RETURN);
      break;
    case Act::kEsc:
      PressKey(thread, VK_ESCAPE);
      break;
    case Act::kAltF4:
      PressKey(thread, VK_F4, true);
      break;
    case Act::kCloseBox:
      PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
  }
}

// Keeps the order of `windows` and leaves out hidden ones, since a dialog may contain controls
// that the user never sees.
std::vector<std::string> TextsOf(const std::vector<HWND>& windows) {
  std::vector<std::string> texts;
  for (HWND w : windows) {
    if (IsWindowVisible(w) != FALSE) texts.push_back(TextOf(w));
  }
  return texts;
}

TEST_F(Win32WindowTest, BoxesAnswerOkOnlyForTheirOkButtonOrEnter) {
  using ui::BoxButtons;
  using ui::BoxIcon;
  const struct {
    BoxIcon icon;
    BoxButtons buttons;
    Act act;
    // 1 and 2 are the values of IDOK and IDCANCEL. A box with an OK button alone still answers 2
    // when it is dismissed with Esc, Alt+F4 or its close box.
    int answer;
  } cases[] = {
      {BoxIcon::kError, BoxButtons::kOk, Act::kOkButton, 1},
      {BoxIcon::kNone, BoxButtons::kOk, Act::kEnter, 1},
      {BoxIcon::kError, BoxButtons::kOk, Act::kEsc, 2},
      {BoxIcon::kNone, BoxButtons::kOk, Act::kAltF4, 2},
      {BoxIcon::kError, BoxButtons::kOk, Act::kCloseBox, 2},
      {BoxIcon::kInformation, BoxButtons::kOkCancel, Act::kOkButton, 1},
      {BoxIcon::kInformation, BoxButtons::kOkCancel, Act::kEnter, 1},  // OK is the default
      {BoxIcon::kInformation, BoxButtons::kOkCancel, Act::kCancelButton, 2},
      {BoxIcon::kInformation, BoxButtons::kOkCancel, Act::kEsc, 2},
      {BoxIcon::kInformation, BoxButtons::kOkCancel, Act::kCloseBox, 2},
  };
  Create();
  WindowThread window_thread;
  const User user([&] {
    HWND main = Main();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(Name(c.act)) + " on a box with " +
                   (c.buttons == BoxButtons::kOk ? "OK" : "OK and Cancel"));
      const std::string text = "Line & one, " + std::string(Name(c.act));
      // Starts at a value that no button gives, so an answer that was never written cannot pass
      // for one. It is atomic because the window's thread writes it and the script reads it.
      std::atomic<int> answer = -1;
      // Post() and not Call(): ShowBox() returns only when the box is answered, and it is this
      // thread that answers it, so waiting here would block both.
      const std::shared_future<void> done = window_thread.Post(
          [&] { answer = windowing->ShowBox("Caption", text, c.icon, c.buttons); });
      HWND box = nullptr;
      ASSERT_TRUE(Eventually([&] { return (box = FindDialog("Caption")) != nullptr; }));
      // Modal to the main window, centred on its monitor.
      EXPECT_EQ(GetWindow(box, GW_OWNER), main);
      EXPECT_EQ(IsWindowEnabled(main), FALSE);
      RECT r{};
      GetWindowRect(box, &r);
      MONITORINFO monitor{};
      monitor.cbSize = sizeof monitor;
      GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTOPRIMARY), &monitor);
      EXPECT_LE(std::abs((r.left + r.right) - (monitor.rcWork.left + monitor.rcWork.right)), 2);
      EXPECT_LE(std::abs((r.top + r.bottom) - (monitor.rcWork.top + monitor.rcWork.bottom)), 2);
      // Its text as given ("&" is no mnemonic), its icon and buttons.
      std::vector<std::string> statics;
      int icons = 0;
      for (HWND s : ChildrenOf(box, L"Static")) {
        // The type of a static control is a number in the low bits of its style and not a set of
        // flags, so it is masked out and compared as a whole. The box's icon and its text are both
        // controls of class Static and are told apart this way.
        if ((GetWindowLongPtrW(s, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
          icons += SendMessageW(s, STM_GETICON, 0, 0) != 0 ? 1 : 0;
        } else {
          statics.push_back(TextOf(s));
          EXPECT_NE(GetWindowLongPtrW(s, GWL_STYLE) & SS_NOPREFIX, 0);
        }
      }
      EXPECT_EQ(statics, std::vector<std::string>{text});
      EXPECT_EQ(icons, c.icon == BoxIcon::kNone ? 0 : 1);
      const std::vector<std::string> buttons = c.buttons == BoxButtons::kOk
                                                   ? std::vector<std::string>{"OK"}
                                                   : std::vector<std::string>{"OK", "Cancel"};
      EXPECT_EQ(TextsOf(ChildrenOf(box, L"Button")), buttons);
      EXPECT_EQ(FocusOf(GetWindowThreadProcessId(box, nullptr)), GetDlgItem(box, IDOK));
      Answer(box, c.act);
      // The future becomes ready only after ShowBox() has returned, so the answer is complete when
      // it is read. The limit turns a box that does not close into a failure instead of an endless
      // wait.
      ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
      EXPECT_EQ(answer, c.answer);
      EXPECT_NE(IsWindowEnabled(main), FALSE);
    }
  });
  EXPECT_EQ(Run(), 0);
}

TEST_F(Win32WindowTest, BoxBeforeTheWindowIsShownStandsOnItsOwnCentredOnTheScreen) {
  fs.settings = {"[Wrong header]"};
  std::string caption;
  // A handle that is not null to begin with, so that the null expected below can only come from
  // having looked at the box.
  HWND owner = reinterpret_cast<HWND>(1);
  bool centred = false;
  // A plain thread instead of User, which would first wait for the main window to be visible; here
  // the box opens inside Create(), before that window is shown.
  std::thread user([&] {
    HWND box = nullptr;
    if (!Eventually([&] { return (box = FindDialog()) != nullptr; })) return;
    caption = TextOf(box);
    owner = GetWindow(box, GW_OWNER);
    RECT r{};
    GetWindowRect(box, &r);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    centred = std::abs((r.left + r.right) - (monitor.rcWork.left + monitor.rcWork.right)) <= 2 &&
              std::abs((r.top + r.bottom) - (monitor.rcWork.top + monitor.rcWork.bottom)) <= 2;
    Answer(box, Act::kOkButton);  // OK: the program ends after a glimpse of the window
  });
  Create();
  // The join comes before the checks because the thread writes `caption`, `owner` and `centred`
  // without a lock.
  user.join();
  EXPECT_EQ(caption, "Error");
  EXPECT_EQ(owner, nullptr);
  EXPECT_TRUE(centred);
  EXPECT_EQ(Run(), 0);  // the quit requested while creating ends it at once
  EXPECT_EQ(IsWindowVisible(Main()), FALSE);
}

// ---- The folder chooser.

// The text of the chooser's selected folder in its tree, empty for none.
std::string Selected(HWND chooser) {
  // Returns an empty string when the dialog has no tree yet or the tree has no selected item, so
  // it can be polled while the chooser is still opening.
  const std::vector<HWND> trees = ChildrenOf(chooser, WC_TREEVIEWW);
  if (trees.empty()) return {};
  const auto item =
      reinterpret_cast<HTREEITEM>(SendMessageW(trees.front(), TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (item == nullptr) return {};
  wchar_t text[MAX_PATH] = {};
  TVITEMW info{};
  info.mask = TVIF_TEXT;
  info.hItem = item;
  info.pszText = text;
  info.cchTextMax = MAX_PATH;
  // The tree writes the label into `text` through the pointer in `info`, which it can do because
  // the chooser runs in this process.
  SendMessageW(trees.front(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
  return Narrow(text);
}

TEST_F(Win32WindowTest, ChooserOpensAtItsStartAndAnswersWithoutTrailingBackslash) {
  TempTree tree;
  // The letter outside ASCII takes the path through the conversions both ways: into the chooser as
  // the start and back out as the answer.
  tree.Folder("Music Ä/target");
  const std::string target = tree.Path("Music Ä\\target");
  const struct {
    std::string start;
    std::string selected;  // the tree's selection once open
    Act act;
    std::optional<std::string> answer;
  } cases[] = {
      {target + "\\", "target", Act::kOkButton, target},
      {target, "target", Act::kEnter, target},
      {"C:\\", "(C:)", Act::kOkButton, "C:\\"},  // a drive's root keeps its backslash
      {target + "\\", "target", Act::kCancelButton, std::nullopt},
      {target + "\\", "target", Act::kEsc, std::nullopt},
      {target + "\\", "target", Act::kCloseBox, std::nullopt},
  };
  Create();
  WindowThread window_thread;
  const User user([&] {
    HWND main = Main();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.start + " then " + Name(c.act));
      // Neither a folder nor empty, so it differs from every expected answer: a cancelled chooser
      // has to overwrite it with nullopt.
      std::optional<std::string> answer = "<not answered>";
      const std::shared_future<void> done = window_thread.Post(
          [&] { answer = windowing->ChooseFolder("Select input folder", c.start); });
      HWND chooser = nullptr;
      // The dialog can be visible before its tree has been created, so both are awaited; the
      // checks below need the finished dialog.
      ASSERT_TRUE(Eventually([&] {
        chooser = FindDialog();
        return chooser != nullptr && !ChildrenOf(chooser, WC_TREEVIEWW).empty();
      }));
      EXPECT_EQ(GetWindow(chooser, GW_OWNER), main);
      EXPECT_EQ(IsWindowEnabled(main), FALSE);
      // The prompt above the tree; no field to type a path in, no button to
      // make a folder.
      const std::vector<std::string> statics = TextsOf(ChildrenOf(chooser, L"Static"));
      EXPECT_NE(std::find(statics.begin(), statics.end(), "Select input folder"), statics.end());
      EXPECT_TRUE(TextsOf(ChildrenOf(chooser, L"Edit")).empty());
      const std::vector<std::string> ok_cancel = {"OK", "Cancel"};
      EXPECT_EQ(TextsOf(ChildrenOf(chooser, L"Button")), ok_cancel);
      // The start is selected a moment after the chooser opens.
      EXPECT_TRUE(Eventually([&] {
        // A part of the label is enough, because a drive's label has a name of its own in front of
        // "(C:)".
        return Selected(chooser).find(c.selected) != std::string::npos;
      })) << Selected(chooser);
      Answer(chooser, c.act);
      ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
      EXPECT_EQ(answer, c.answer);
    }
  });
  EXPECT_EQ(Run(), 0);
}

TEST_F(Win32WindowTest, ChooserWithoutStartSelectsNothingOfOurs) {
  Create();
  WindowThread window_thread;
  // Replaced only if the script gets as far as reading the tree; left as it is, it fails the last
  // check of this test.
  std::string selected = "<not seen>";
  std::optional<std::string> answer = "<not answered>";
  const User user([&] {
    const std::shared_future<void> done =
        window_thread.Post([&] { answer = windowing->ChooseFolder("Select output folder", ""); });
    HWND chooser = nullptr;
    ASSERT_TRUE(Eventually([&] {
      chooser = FindDialog();
      return chooser != nullptr && !ChildrenOf(chooser, WC_TREEVIEWW).empty();
    }));
    std::this_thread::sleep_for(
        std::chrono::milliseconds(700));  // a selection would be made by now
    selected = Selected(chooser);
    Answer(chooser, Act::kCancelButton);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_TRUE(selected.empty() || selected == "Desktop") << selected;
}

// ---- Buttons, handlers and the event loop, on a window of the layer's own.

class Win32LayerTest : public ::testing::Test {
 protected:
  // Builds a small window directly on the windowing layer, without the program's form, so that the
  // tests can install handlers of their own. The fixture owns only `windowing`; the other pointers
  // refer to objects that the layer hands out by reference.
  Win32LayerTest() {
    int argc = 0;
    windowing = ui::CreateNativeWindowing(argc, nullptr);
    window = &windowing->CreateMainWindow({"MainForm", "Layer", 300, 200, "Tahoma", 8});
    // The last arguments of the edit field, the push button and the list, 0, 1 and 2, give the
    // order in which Tab visits them. The tool button has no such number and is skipped.
    edit = &window->AddEditField("Edit", {8, 8, 100, 21}, 0);
    tool = &window->AddToolButton("Tool", {120, 8, 23, 23}, "Tool");
    push = &window->AddPushButton("Push", {150, 8, 75, 25}, "Push", 1);
    list = &window->AddListBox("List", {8, 40, 200, 100}, 13, 2);
  }
  std::unique_ptr<ui::Windowing> windowing;
  ui::Window* window = nullptr;
  ui::EditField* edit = nullptr;
  ui::Button* tool = nullptr;
  ui::Button* push = nullptr;
  ui::ListBox* list = nullptr;
};

TEST_F(Win32LayerTest, AToolButtonClicksWithoutTakingTheFocusAndNotWhenDisabled) {
  int clicks = 0;
  tool->SetOnClick([&] { ++clicks; });
  WindowThread window_thread;
  const User user([&] {
    const DWORD thread = GetWindowThreadProcessId(Main(), nullptr);
    ASSERT_TRUE(Eventually([&] { return FocusOf(thread) == Control("Edit"); }));
    Click(Control("Tool"));
    EXPECT_TRUE(Eventually([&] { return clicks == 1; }));
    EXPECT_EQ(FocusOf(thread), Control("Edit"));
    // Enabling belongs on the window's thread. Call() returns when it is done, so the second click
    // is certain to meet a disabled button.
    window_thread.Call([&] { tool->SetEnabled(false); });
    EXPECT_EQ(IsWindowEnabled(Control("Tool")), FALSE);
    Click(Control("Tool"));
    window_thread.Call([] {});  // the click has been handled by now
    EXPECT_EQ(clicks, 1);
  });
  EXPECT_EQ(windowing->Run(), 0);
}

TEST_F(Win32LayerTest, TabMovesTheFocusInsideAPumpToo) {
  // Shared by the two threads: the script sets it to let the click handler, which runs on the
  // window's thread, leave its loop. Until then Run() cannot return either.
  std::atomic<bool> ended = false;
  std::vector<HWND> focus;
  push->SetOnClick([&] {
    // A handler that pumps, as a run does: keys reach the window meanwhile.
    while (!ended) {
      windowing->Pump();
      Sleep(5);
    }
  });
  const User user([&] {
    const DWORD thread = GetWindowThreadProcessId(Main(), nullptr);
    Click(Control("Push"));  // the push button takes the focus and pumps
    ASSERT_TRUE(Eventually([&] { return FocusOf(thread) == Control("Push"); }));
    // Starting from Push, the first Tab goes to List and the second wraps round to Edit, past the
    // tool button. Keys arrive here through Pump() alone, because the handler has not returned to
    // the event loop.
    for (int k = 0; k < 2; ++k) {
      const HWND before = FocusOf(thread);
      PressKey(thread, VK_TAB);
      Eventually([&] { return FocusOf(thread) != before; }, std::chrono::seconds(5));
      focus.push_back(FocusOf(thread));
    }
    ended = true;
  });
  EXPECT_EQ(windowing->Run(), 0);
  EXPECT_EQ(focus, (std::vector<HWND>{Control("List"), Control("Edit")}));
}

TEST_F(Win32LayerTest, CloseInsideAHandlerWaitsForItsEnd) {
  std::atomic<bool> closed = false;
  std::atomic<bool> ended = false;
  bool visible_after_close = false;
  // Called as soon as the close is asked for, even from inside Pump(), while hiding the window has
  // to wait for the click handler to return. The test tells these two moments apart.
  window->SetOnClose([&] { closed = true; });
  push->SetOnClick([&] {
    while (!ended) {
      windowing->Pump();
      Sleep(5);
    }
    // Read after the pumping has ended but still inside the handler: the last moment at which the
    // window must be on the screen although its close was accepted long before.
    visible_after_close = IsWindowVisible(Main()) != FALSE;
  });
  const User user([&] {
    Click(Control("Push"));
    // Gives the click time to start the handler, so that the close message is taken by the Pump()
    // in it and not by the outer event loop.
    Sleep(100);
    CloseMainWindow();
    ASSERT_TRUE(Eventually([&] { return closed.load(); }));
    Sleep(300);  // the window stays while the handler runs
    EXPECT_NE(IsWindowVisible(Main()), FALSE);
    ended = true;
  });
  EXPECT_EQ(windowing->Run(), 0);
  EXPECT_TRUE(visible_after_close);
  EXPECT_EQ(IsWindowVisible(Main()), FALSE);
}

TEST_F(Win32LayerTest, AnExceptionInAClickHandlerIsReportedAndAQuitStillComes) {
  push->SetOnClick([] { throw std::runtime_error("Click failed"); });
  std::string text;
  const User user([&] {
    Click(Control("Push"));
    HWND box = nullptr;
    ASSERT_TRUE(Eventually([&] { return (box = FindDialog()) != nullptr; }));
    const std::vector<std::string> statics = TextsOf(ChildrenOf(box, L"Static"));
    // The icon may be a static control too and come before the message, so the last visible one is
    // read.
    if (!statics.empty()) text = statics.back();
    Answer(box, Act::kOkButton);
    // The box disables the main window while it is open, so the close is asked for only once the
    // box has gone.
    ASSERT_TRUE(Eventually([] { return FindDialog() == nullptr; }));
    CloseMainWindow();  // no handler runs any more: the loop must end
  });
  EXPECT_EQ(windowing->Run(), 0);
  // The box shows the exception's text with a full stop added: "Click failed" becomes "Click
  // failed."
  EXPECT_EQ(text, "Click failed.");
}

TEST_F(Win32LayerTest, AnExceptionInADrawHandlerIsReportedAndTheWindowGoesOn) {
  ui::ListRows rows;
  rows.Append("row", false);
  list->SetRows(std::move(rows));
  std::atomic<int> draws = 0;
  list->SetOnDrawItem([&](ui::Canvas& /*canvas*/, std::size_t /*index*/, const ui::Rect& /*r*/) {
    // Only the first draw throws. Later ones just count, so a count above 1 proves that the list
    // is still being drawn after the error.
    if (++draws == 1) throw std::runtime_error("Drawing failed");
  });
  std::string caption;
  std::string text;
  // The box comes up as the window is first painted.
  std::thread user([&] {
    // A plain thread, because User would wait for the focus to be inside the main window while the
    // error box has it. That also means that nobody closes the window for this script: it has to
    // do so itself at its end.
    HWND box = nullptr;
    ASSERT_TRUE(Eventually([&] { return (box = FindDialog()) != nullptr; }));
    caption = TextOf(box);
    const std::vector<std::string> statics = TextsOf(ChildrenOf(box, L"Static"));
    if (!statics.empty()) text = statics.back();
    Answer(box, Act::kOkButton);
    ASSERT_TRUE(Eventually([] { return FindDialog() == nullptr; }));
    // Makes the whole list due for painting again; without it nothing might call the draw handler
    // a second time.
    InvalidateRect(Control("List"), nullptr, TRUE);
    EXPECT_TRUE(Eventually([&] { return draws > 1; }));
    CloseMainWindow();
  });
  EXPECT_EQ(windowing->Run(), 0);
  // Joined before the checks, since the thread writes `caption` and `text` without a lock.
  user.join();
  EXPECT_EQ(caption, "ui_win32_tests");  // the application title of this program
  EXPECT_EQ(text, "Drawing failed.");
}

}  // namespace
}  // namespace korvane
