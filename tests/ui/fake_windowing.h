// A windowing layer for tests: records every change made to a control,
// answers boxes and the folder chooser from a script, and lets a test click,
// close and pump as a user and the event loop would.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/windowing.h"

namespace korvane::testing {

// Every control of the fake keeps what a real one would show.
struct FakeControl {
  std::string name;
  ui::Rect bounds;
  bool enabled = true;
  int tab_order = -1;
};

// A box as shown: caption, text, icon and buttons, and the answer given.
struct ShownBox {
  std::string caption;
  std::string text;
  ui::BoxIcon icon = ui::BoxIcon::kNone;
  ui::BoxButtons buttons = ui::BoxButtons::kOk;
  int answer = 0;
};

// A draw handler's calls on its canvas, one line each: "brush 235,235,220",
// "fill 0,13,512,13", "font 0,0,0", "text 0,13 Artist".
class RecordingCanvas : public ui::Canvas {
 public:
  void SetBrushColor(ui::Color color) override;
  void SetFontColor(ui::Color color) override;
  void FillRect(const ui::Rect& rect) override;
  void TextOut(int x, int y, std::string_view text) override;
  std::vector<std::string> calls;
};

class FakeWindowing : public ui::Windowing {
 public:
  FakeWindowing();
  ~FakeWindowing() override;

  // ---- Script and hooks.
  // Answers for boxes, first to last; kAnswerOk once they run out.
  std::deque<int> box_answers;
  // Answers for the folder chooser; nullopt is Cancel, and so is running out.
  std::deque<std::optional<std::string>> chooser_answers;
  // Runs inside every box after it has been recorded, before it answers.
  std::function<void(const ShownBox&)> on_box;
  // Runs inside every Pump.
  std::function<void()> on_pump;

  // ---- What happened.
  // Every change in order: "Edit1 text /m/", "Edit1 hint /m/", "Edit1 showhint 1",
  // "StartBtn enabled 0", "ListBox1 rows 3", "ListBox1 select 2",
  // "ProgressBar1 max 5", "ProgressBar1 position 1", "LabelTask text 1/5: ...",
  // "pump", "box Error|Error! Ini file corrupted!", "choose Select input folder|/p/",
  // "quit", "halt".
  std::vector<std::string> log;
  std::vector<ShownBox> boxes;
  struct ChooserCall {
    std::string prompt;
    std::string start;
  };
  std::vector<ChooserCall> chooser_calls;
  bool quit_requested = false;
  int halts = 0;
  int pumps = 0;
  std::optional<ui::WindowSpec> window_spec;

  // ---- Acting as a user.
  // Clicks a button by name; a disabled button ignores the click (false).
  bool Click(const std::string& name);
  // Asks the window to close: its close handler runs, then a quit is requested.
  void Close();
  // Draws row `index` of a list box as the framework would, with a row rect
  // of the list box's width and the given height; returns the canvas calls.
  std::vector<std::string> DrawRow(const std::string& list_box, std::size_t index, int row_height);

  // ---- Looking at controls, by name.
  const FakeControl& control(const std::string& name) const;
  std::string text(const std::string& name) const;  // label, field or push button caption
  std::string hint(const std::string& name) const;  // field or tool button
  bool show_hint(const std::string& name) const;    // field
  bool enabled(const std::string& name) const;
  const ui::ListRows& rows(const std::string& name) const;
  std::optional<std::size_t> selected_row(const std::string& name) const;
  int progress_max() const;
  int progress_position() const;
  // Every control's name in creation order.
  std::vector<std::string> names() const;
  bool auto_size(const std::string& name) const;
  int row_height(const std::string& name) const;

  // ---- The layer.
  ui::Window& CreateMainWindow(const ui::WindowSpec& spec) override;
  int Run() override;
  void Pump() override;
  void RequestQuit() override;
  void Halt() override;
  int ShowBox(const std::string& caption, const std::string& text, ui::BoxIcon icon,
              ui::BoxButtons buttons) override;
  std::optional<std::string> ChooseFolder(const std::string& prompt,
                                          const std::string& start) override;
  class FakeWindow;

 private:
  std::unique_ptr<FakeWindow> window_;
};

}  // namespace korvane::testing
