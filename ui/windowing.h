// The windowing layer: the window services the main window is built from, in
// terms of this program and free of any toolkit's types. ui/qt/ implements it
// with Qt Widgets; another toolkit's body can follow without touching the
// window's code, and the tests drive the window through a recording fake.
//
// Geometry is in pixels of a layout made at 96 dots per inch; an
// implementation scales it to the screen. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/list_rows.h"

namespace korvane::ui {

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kBlack{0, 0, 0};

// What a message box answers.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;  // also for Esc, Alt+F4 and the close box

enum class BoxIcon { kNone, kError, kInformation };
enum class BoxButtons {
  kOk,
  kOkCancel,  // OK is the default button
};

// The drawing surface of one row of a list box, lent to its draw handler.
// Nothing is prepared for the handler beyond the control's font: it sets its
// own colours and fills what it wants filled.
class Canvas {
 public:
  virtual ~Canvas() = default;
  Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // The colour of fills and of the background of drawn text.
  virtual void SetBrushColor(Color color) = 0;
  virtual void SetFontColor(Color color) = 0;
  virtual void FillRect(const Rect& rect) = 0;
  // Draws one line of `text` in the control's font with the top-left corner of
  // its line box at (x, y) and that box filled with the brush colour; nothing
  // is drawn outside the row.
  virtual void TextOut(int x, int y, std::string_view text) = 0;
};

// Paints row `index` of a list box inside `rect` (the list box's own
// coordinates). Called for visible rows only, whenever one must be painted;
// a selected or focused row is painted by the same call as any other.
using DrawItemHandler = std::function<void(Canvas& canvas, std::size_t index, const Rect& rect)>;

// Handlers run on the window's one thread. They must not throw: the window
// wraps its own handlers so that an escaping exception is reported instead.
using EventHandler = std::function<void()>;

// A control of the main window, which owns it. Each kind offers only what
// the window's code does with it; where it sits is fixed when it is made.
class Control {
 public:
  virtual ~Control() = default;
  Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
};

// A line of static text. An auto-sized label keeps its top-left corner and
// takes the size of its text whenever the text changes.
class Label : public Control {
 public:
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Text() const = 0;
};

// A read-only single-line field: the user can focus it and select and copy
// its text, but only the program changes it. Its tooltip (hint) shows only
// while switched on. Every tooltip shows its text as it is, on one line,
// however long it is.
class EditField : public Control {
 public:
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Text() const = 0;
  virtual void SetHint(const std::string& text) = 0;
  virtual void SetShowHint(bool show) = 0;
};

class Button : public Control {
 public:
  // A disabled button ignores clicks and shows itself greyed.
  virtual void SetEnabled(bool enabled) = 0;
  // Runs on every click of the enabled button.
  virtual void SetOnClick(EventHandler handler) = 0;
};

// An owner-drawn list box with a fixed row height, single selection and no
// sorting; the draw handler paints every row.
class ListBox : public Control {
 public:
  // Replaces every row, as if the list were emptied first: the selection
  // goes with the old rows, and the view starts again at its first row.
  virtual void SetRows(ListRows rows) = 0;
  virtual const ListRows& Rows() const = 0;
  // Selects row `index` and scrolls it into view, without moving the
  // keyboard focus. An index past the last row is ignored.
  virtual void SelectRow(std::size_t index) = 0;
  virtual void SetOnDrawItem(DrawItemHandler handler) = 0;
};

// A progress bar from 0 to its maximum (100 until set), never a busy
// indicator. A position above the maximum shows the bar full.
class ProgressBar : public Control {
 public:
  virtual void SetMax(int maximum) = 0;
  virtual void SetPosition(int position) = 0;
};

struct WindowSpec {
  std::string name;     // the window's name (MainForm), for finding it
  std::string caption;  // title bar and taskbar button
  int client_width = 0;
  int client_height = 0;
  std::string font_family;  // of the window and every control; a close face
  int font_points = 0;      // stands in when this one is not installed
};

// The main window: fixed in size (no resizing, no minimise or maximise box),
// in the system's button-face colour, centred on the screen when first
// shown, owning the program's taskbar button, which shows its caption. It
// owns its controls; each is named after its field in the window
// class. `tab_order` places a control in the keyboard's tab chain (lower
// first); controls made without one take no keyboard focus.
class Window {
 public:
  virtual ~Window() = default;
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  virtual Label& AddLabel(const std::string& name, const Rect& bounds, const std::string& text,
                          bool auto_size) = 0;
  virtual EditField& AddEditField(const std::string& name, const Rect& bounds, int tab_order) = 0;
  // A small button without caption or picture, with a hand cursor and an
  // always-on tooltip.
  virtual Button& AddToolButton(const std::string& name, const Rect& bounds,
                                const std::string& hint) = 0;
  virtual Button& AddPushButton(const std::string& name, const Rect& bounds,
                                const std::string& caption, int tab_order) = 0;
  virtual ListBox& AddListBox(const std::string& name, const Rect& bounds, int row_height,
                              int tab_order) = 0;
  virtual ProgressBar& AddProgressBar(const std::string& name, const Rect& bounds) = 0;

  // Runs each time the user asks the window to close (close box, system menu,
  // Alt+F4). The close then goes on: a quit is requested.
  virtual void SetOnClose(EventHandler handler) = 0;
};

// The program's windowing: one main window, modal boxes, the folder chooser
// and the event loop.
class Windowing {
 public:
  virtual ~Windowing() = default;
  Windowing() = default;
  Windowing(const Windowing&) = delete;
  Windowing& operator=(const Windowing&) = delete;

  // Creates the main window, not yet shown. Called once.
  virtual Window& CreateMainWindow(const WindowSpec& spec) = 0;

  // Shows the main window and dispatches events until a quit is requested;
  // returns the exit code, 0. When a quit was requested before, the window
  // comes up briefly and Run returns at once.
  virtual int Run() = 0;

  // Handles every event waiting (input, painting, close requests), then
  // returns; the window's changes made so far are on the screen. Never skips:
  // how often to pump is the main window's choice.
  virtual void Pump() = 0;

  // Asks the program to end once control is back in the event loop: the
  // running handler, and whatever it pumps, finish first, and the main window
  // stays on screen until then.
  virtual void RequestQuit() = 0;

  // Ends the program at once with exit code 0, running no handler. (A test
  // double records the call and returns.)
  virtual void Halt() = 0;

  // A modal box on the main window, centred on its monitor. Returns
  // kAnswerOk when OK was pressed and kAnswerCancel otherwise (Cancel, Esc,
  // Alt+F4, the close box), also for a box with only OK.
  virtual int ShowBox(const std::string& caption, const std::string& text, BoxIcon icon,
                      BoxButtons buttons) = 0;

  // The system's modal folder chooser over file-system folders only, titled
  // with `prompt`, opened at `start` with it selected (an empty `start`
  // selects nothing). Returns the chosen folder's absolute path without a
  // trailing separator, except for the root of the file system ("/"), or
  // nullopt when the user cancelled.
  virtual std::optional<std::string> ChooseFolder(const std::string& prompt,
                                                  const std::string& start) = 0;
};

}  // namespace korvane::ui
