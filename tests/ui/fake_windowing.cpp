// The recording windowing layer of the window tests.
#include "tests/ui/fake_windowing.h"

#include <stdexcept>
#include <utility>

namespace korvane::testing {

namespace {

std::string ColorText(ui::Color c) {
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

// The last two numbers are the width and height, not the right and bottom edges: a row at top 13
// that is 512 wide and 13 high reads "0,13,512,13".
std::string RectText(const ui::Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.width) +
         "," + std::to_string(r.height);
}

// The state every fake control shares, with the log its changes go to.
class Base {
 public:
  // Nothing is logged here, so creating a control leaves no line of its own. The log is held by
  // reference and must outlive the control.
  Base(std::vector<std::string>& log, std::string name, const ui::Rect& bounds, int tab_order)
      : log_(log) {
    data_.name = std::move(name);
    data_.bounds = bounds;
    data_.tab_order = tab_order;
  }
  // Controls are deleted through Base pointers, so the destructor must be virtual. It also makes
  // Base polymorphic, which the dynamic_cast in FakeWindow::Get relies on.
  virtual ~Base() = default;
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;

  const FakeControl& data() const { return data_; }
  void Record(const std::string& what) { log_.push_back(data_.name + " " + what); }
  // Logs even when the state does not change, so disabling twice leaves two "enabled 0" lines.
  void SetEnabledState(bool enabled) {
    data_.enabled = enabled;
    Record(std::string("enabled ") + (enabled ? "1" : "0"));
  }

 protected:
  FakeControl data_;

 private:
  std::vector<std::string>& log_;
};

// The fixed tab order of -1 is the same value FakeControl starts with; AddLabel has no tab order
// to pass on.
class FakeLabel : public ui::Label, public Base {
 public:
  FakeLabel(std::vector<std::string>& log, const std::string& name, const ui::Rect& bounds,
            bool auto_size)
      : Base(log, name, bounds, -1), auto_size_(auto_size) {}
  void SetText(const std::string& text) override {
    text_ = text;
    Record("text " + text);
  }
  std::string Text() const override { return text_; }
  bool auto_size() const { return auto_size_; }

 private:
  std::string text_;
  bool auto_size_;
};

// The inherited constructors take name, bounds and tab order straight to Base. Text, hint and the
// show-hint flag are stored apart, so setting one leaves the other two as they were.
class FakeEdit : public ui::EditField, public Base {
 public:
  using Base::Base;
  void SetText(const std::string& text) override {
    text_ = text;
    Record("text " + text);
  }
  std::string Text() const override { return text_; }
  void SetHint(const std::string& text) override {
    hint_ = text;
    Record("hint " + text);
  }
  const std::string& Hint() const { return hint_; }
  void SetShowHint(bool show) override {
    show_hint_ = show;
    Record(std::string("showhint ") + (show ? "1" : "0"));
  }
  bool ShowHint() const { return show_hint_; }

 private:
  std::string text_;
  std::string hint_;
  bool show_hint_ = false;
};

// Serves both tool buttons and push buttons: the window passes an empty caption for the first and
// an empty hint for the second.
class FakeButton : public ui::Button, public Base {
 public:
  FakeButton(std::vector<std::string>& log, const std::string& name, const ui::Rect& bounds,
             int tab_order, std::string hint, std::string caption)
      : Base(log, name, bounds, tab_order), hint_(std::move(hint)), caption_(std::move(caption)) {}
  void SetEnabled(bool enabled) override { SetEnabledState(enabled); }
  void SetOnClick(ui::EventHandler handler) override { handler_ = std::move(handler); }
  // Runs the handler before returning, so whatever it logs is already there when the caller looks.
  // False means that no handler ran, either because the button is disabled or because none was
  // set. The click itself is not logged.
  bool Click() {
    if (!data_.enabled || !handler_) return false;
    handler_();
    return true;
  }
  const std::string& hint() const { return hint_; }
  const std::string& caption() const { return caption_; }

 private:
  std::string hint_;
  std::string caption_;
  ui::EventHandler handler_;
};

class FakeListBox : public ui::ListBox, public Base {
 public:
  FakeListBox(std::vector<std::string>& log, const std::string& name, const ui::Rect& bounds,
              int row_height, int tab_order)
      : Base(log, name, bounds, tab_order), row_height_(row_height) {}
  void SetRows(ui::ListRows rows) override {
    rows_ = std::move(rows);
    // An old index may not fit the new rows, so the selection is dropped, without a log line. Code
    // that wants a selection must call SelectRow after SetRows.
    selected_.reset();
    Record("rows " + std::to_string(rows_.size()));
  }
  const ui::ListRows& Rows() const override { return rows_; }
  void SelectRow(std::size_t index) override {
    // An index past the end is ignored without a log line and the earlier selection stays. With 3
    // rows, 0 to 2 are accepted and 3 is not; an empty list accepts none.
    if (index >= rows_.size()) return;
    selected_ = index;
    Record("select " + std::to_string(index));
  }
  std::optional<std::size_t> SelectedRow() const { return selected_; }
  void SetOnDrawItem(ui::DrawItemHandler handler) override { draw_ = std::move(handler); }
  const ui::DrawItemHandler& draw() const { return draw_; }
  int row_height() const { return row_height_; }

 private:
  ui::ListRows rows_;
  std::optional<std::size_t> selected_;
  ui::DrawItemHandler draw_;
  int row_height_;
};

class FakeProgressBar : public ui::ProgressBar, public Base {
 public:
  FakeProgressBar(std::vector<std::string>& log, const std::string& name, const ui::Rect& bounds)
      : Base(log, name, bounds, -1) {}
  // Maximum and position are stored independently and neither limits the other: with a maximum of
  // 5, a position of 7 is kept and logged as 7.
  void SetMax(int maximum) override {
    max_ = maximum;
    Record("max " + std::to_string(maximum));
  }
  int Max() const { return max_; }
  void SetPosition(int position) override {
    position_ = position;
    Record("position " + std::to_string(position));
  }
  int Position() const { return position_; }

 private:
  // The values a test reads until the code under test sets its own.
  int max_ = 100;
  int position_ = 0;
};

}  // namespace

// Owns the controls and finds them by name. The Add methods build a control and pass it to Keep;
// the lookups of FakeWindowing come back through Get.
class FakeWindowing::FakeWindow : public ui::Window {
 public:
  explicit FakeWindow(std::vector<std::string>& log) : log_(log) {}

  ui::Label& AddLabel(const std::string& name, const ui::Rect& bounds, const std::string& text,
                      bool auto_size) override {
    auto& label = Keep(std::make_unique<FakeLabel>(log_, name, bounds, auto_size));
    // Goes through SetText, so adding a label logs its first text. The other Add methods log
    // nothing.
    label.SetText(text);
    return label;
  }
  ui::EditField& AddEditField(const std::string& name, const ui::Rect& bounds,
                              int tab_order) override {
    return Keep(std::make_unique<FakeEdit>(log_, name, bounds, tab_order));
  }
  ui::Button& AddToolButton(const std::string& name, const ui::Rect& bounds,
                            const std::string& hint) override {
    return Keep(std::make_unique<FakeButton>(log_, name, bounds, -1, hint, ""));
  }
  ui::Button& AddPushButton(const std::string& name, const ui::Rect& bounds,
                            const std::string& caption, int tab_order) override {
    return Keep(std::make_unique<FakeButton>(log_, name, bounds, tab_order, "", caption));
  }
  ui::ListBox& AddListBox(const std::string& name, const ui::Rect& bounds, int row_height,
                          int tab_order) override {
    return Keep(std::make_unique<FakeListBox>(log_, name, bounds, row_height, tab_order));
  }
  ui::ProgressBar& AddProgressBar(const std::string& name, const ui::Rect& bounds) override {
    return Keep(std::make_unique<FakeProgressBar>(log_, name, bounds));
  }
  void SetOnClose(ui::EventHandler handler) override { on_close = std::move(handler); }

  // Throws for an unknown name and for a control of another kind, so a mistyped name in a test
  // shows up at once. With T as Base, a control of any kind matches.
  template <typename T>
  T& Get(const std::string& name) const {
    const auto it = by_name_.find(name);
    if (it == by_name_.end()) throw std::logic_error("no control " + name);
    T* control = dynamic_cast<T*>(it->second);
    if (control == nullptr) throw std::logic_error(name + " is of another kind");
    return *control;
  }
  const std::vector<std::string>& names() const { return names_; }

  ui::EventHandler on_close;

 private:
  // Takes ownership and returns a reference that stays valid as long as the window: when controls_
  // grows, only the pointers move, not the controls.
  template <typename T>
  T& Keep(std::unique_ptr<T> control) {
    T& ref = *control;
    // Checked before anything is stored, so a duplicate name leaves the window unchanged and the
    // new control is destroyed as the exception leaves.
    if (by_name_.count(ref.data().name) != 0) throw std::logic_error("two controls named so");
    by_name_[ref.data().name] = &ref;
    names_.push_back(ref.data().name);
    controls_.push_back(std::move(control));
    return ref;
  }

  std::vector<std::string>& log_;
  std::vector<std::unique_ptr<Base>> controls_;
  // Points into controls_ and owns nothing.
  std::map<std::string, Base*> by_name_;
  // Kept beside the map because the map sorts by name and would lose the creation order.
  std::vector<std::string> names_;
};

void RecordingCanvas::SetBrushColor(ui::Color color) {
  calls.push_back("brush " + ColorText(color));
}
void RecordingCanvas::SetFontColor(ui::Color color) { calls.push_back("font " + ColorText(color)); }
void RecordingCanvas::FillRect(const ui::Rect& rect) { calls.push_back("fill " + RectText(rect)); }
void RecordingCanvas::TextOut(int x, int y, std::string_view text) {
  calls.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " + std::string(text));
}

// Constructor and destructor are defined here, after FakeWindow, because the unique_ptr to it
// needs the complete type to delete it.
FakeWindowing::FakeWindowing() = default;
FakeWindowing::~FakeWindowing() = default;

// Must run before any click, close, draw or control lookup, since those use window_ without a
// check. A second call throws before window_spec is overwritten.
ui::Window& FakeWindowing::CreateMainWindow(const ui::WindowSpec& spec) {
  if (window_) throw std::logic_error("a second main window");
  window_spec = spec;
  window_ = std::make_unique<FakeWindow>(log);
  return *window_;
}

// Returns at once instead of looping; the test then drives events itself through Click, Close and
// Pump.
int FakeWindowing::Run() {
  log.emplace_back("run");
  return 0;
}

void FakeWindowing::Pump() {
  ++pumps;
  log.emplace_back("pump");
  // Called after the count and the log line, so the hook sees pumps at 1 during the first pump.
  // The check matters because calling an empty std::function throws.
  if (on_pump) on_pump();
}

void FakeWindowing::RequestQuit() {
  quit_requested = true;
  log.emplace_back("quit");
}

// Returns to its caller, so code after a halt still runs in a test.
void FakeWindowing::Halt() {
  ++halts;
  log.emplace_back("halt");
}

int FakeWindowing::ShowBox(const std::string& caption, const std::string& text, ui::BoxIcon icon,
                           ui::BoxButtons buttons) {
  // Starts with the OK answer and lets the script replace it: with one scripted answer, the first
  // box takes it and the second gets kAnswerOk.
  ShownBox box{caption, text, icon, buttons, ui::kAnswerOk};
  if (!box_answers.empty()) {
    box.answer = box_answers.front();
    box_answers.pop_front();
  }
  boxes.push_back(box);
  log.push_back("box " + caption + "|" + text);
  // The hook gets the local box, not the element in boxes, so a further box shown from inside the
  // hook can grow that vector without harm. Such a box takes the next scripted answer, as this
  // one's is already removed.
  if (on_box) on_box(box);
  return box.answer;
}

std::optional<std::string> FakeWindowing::ChooseFolder(const std::string& prompt,
                                                       const std::string& start) {
  chooser_calls.push_back({prompt, start});
  log.push_back("choose " + prompt + "|" + start);
  // The call is recorded before this check, so a cancelled choice shows in the log too. A scripted
  // nullopt cancels one call and leaves later answers in place.
  if (chooser_answers.empty()) return std::nullopt;
  std::optional<std::string> answer = chooser_answers.front();
  chooser_answers.pop_front();
  return answer;
}

bool FakeWindowing::Click(const std::string& name) {
  return window_->Get<FakeButton>(name).Click();
}

// The handler runs first, so its log lines come before "quit". The quit follows whatever the
// handler did, and a handler that requests one itself leaves two "quit" lines.
void FakeWindowing::Close() {
  if (window_->on_close) window_->on_close();
  RequestQuit();
}

std::vector<std::string> FakeWindowing::DrawRow(const std::string& list_box, std::size_t index,
                                                int row_height) {
  const auto& box = window_->Get<FakeListBox>(list_box);
  RecordingCanvas canvas;
  // The top is index times height: row 1 at height 13 in a box 512 wide gives 0,13,512,13. The
  // height is the caller's, not the one the list box was created with, and the index is not
  // checked against the rows.
  const ui::Rect rect{0, static_cast<int>(index) * row_height, box.data().bounds.width, row_height};
  // Without a draw handler the result is an empty list.
  if (box.draw()) box.draw()(canvas, index, rect);
  return canvas.calls;
}

// The reference is to the live control, so later changes show through it.
const FakeControl& FakeWindowing::control(const std::string& name) const {
  return window_->Get<Base>(name).data();
}

// Tries each kind in turn, as a pointer dynamic_cast gives null on a mismatch. The last step
// throws for a list box or progress bar. A tool button gives an empty string.
std::string FakeWindowing::text(const std::string& name) const {
  if (auto* label = dynamic_cast<FakeLabel*>(&window_->Get<Base>(name))) return label->Text();
  if (auto* button = dynamic_cast<FakeButton*>(&window_->Get<Base>(name))) return button->caption();
  return window_->Get<FakeEdit>(name).Text();
}

// A push button gives an empty hint; anything but a button or an edit field throws.
std::string FakeWindowing::hint(const std::string& name) const {
  if (auto* button = dynamic_cast<FakeButton*>(&window_->Get<Base>(name))) return button->hint();
  return window_->Get<FakeEdit>(name).Hint();
}

bool FakeWindowing::show_hint(const std::string& name) const {
  return window_->Get<FakeEdit>(name).ShowHint();
}

bool FakeWindowing::enabled(const std::string& name) const { return control(name).enabled; }

// Refers to the list box's own rows, so the next SetRows changes what the caller holds.
const ui::ListRows& FakeWindowing::rows(const std::string& name) const {
  return window_->Get<FakeListBox>(name).Rows();
}

std::optional<std::size_t> FakeWindowing::selected_row(const std::string& name) const {
  return window_->Get<FakeListBox>(name).SelectedRow();
}

// The name is fixed, so the window must hold a progress bar called ProgressBar1; otherwise both
// progress lookups throw.
int FakeWindowing::progress_max() const {
  return window_->Get<FakeProgressBar>("ProgressBar1").Max();
}

int FakeWindowing::progress_position() const {
  return window_->Get<FakeProgressBar>("ProgressBar1").Position();
}

std::vector<std::string> FakeWindowing::names() const { return window_->names(); }

bool FakeWindowing::auto_size(const std::string& name) const {
  return window_->Get<FakeLabel>(name).auto_size();
}

// The height passed to AddListBox, which a test can hand on to DrawRow.
int FakeWindowing::row_height(const std::string& name) const {
  return window_->Get<FakeListBox>(name).row_height();
}

}  // namespace korvane::testing
