// The controls of the headless windowing layer.
#include "bench/headless_windowing.h"

#include <utility>

namespace korvane::bench {
namespace {

// Gives the main window something to drive without a screen. CreateMainWindow makes one window;
// its Add methods build controls, pass them to Keep for ownership and return references through
// the ui interfaces. Setters store their values or drop them, and nothing is drawn. Handlers are
// stored but not called here, so a run has to be started by calling the form directly.
class HeadlessLabel final : public ui::Label {
 public:
  void SetText(const std::string& text) override { text_ = text; }
  std::string Text() const override { return text_; }

 private:
  std::string text_;
};

class HeadlessEditField final : public ui::EditField {
 public:
  void SetText(const std::string& text) override { text_ = text; }
  std::string Text() const override { return text_; }
  void SetHint(const std::string& text) override { hint_ = text; }
  // Dropped because hint_ is held apart from text_: Text() returns only what SetText stored,
  // whether or not a hint would be showing.
  void SetShowHint(bool /*show*/) override {}

 private:
  std::string text_;
  std::string hint_;
};

class HeadlessButton final : public ui::Button {
 public:
  void SetEnabled(bool /*enabled*/) override {}
  void SetOnClick(ui::EventHandler handler) override { on_click_ = std::move(handler); }

 private:
  ui::EventHandler on_click_;
};

class HeadlessListBox final : public ui::ListBox {
 public:
  void SetRows(ui::ListRows rows) override { rows_ = std::move(rows); }
  // Refers to the list's own rows, so the next SetRows changes what an earlier caller sees.
  const ui::ListRows& Rows() const override { return rows_; }
  // The index is not checked against rows_, and SetRows leaves it as it was.
  void SelectRow(std::size_t index) override { selected_ = index; }
  void SetOnDrawItem(ui::DrawItemHandler handler) override { on_draw_ = std::move(handler); }

 private:
  ui::ListRows rows_;
  std::size_t selected_ = 0;
  ui::DrawItemHandler on_draw_;
};

class HeadlessProgressBar final : public ui::ProgressBar {
 public:
  void SetMax(int maximum) override { max_ = maximum; }
  void SetPosition(int position) override { position_ = position; }

 private:
  int max_ = 100;
  int position_ = 0;
};

}  // namespace

class HeadlessWindowing::HeadlessWindow final : public ui::Window {
 public:
  ui::Label& AddLabel(const std::string& /*name*/, const ui::Rect& /*bounds*/,
                      const std::string& text, bool /*auto_size*/) override {
    auto& label = Keep(std::make_unique<HeadlessLabel>());
    label.SetText(text);
    return label;
  }
  ui::EditField& AddEditField(const std::string& /*name*/, const ui::Rect& /*bounds*/,
                              int /*tab_order*/) override {
    return Keep(std::make_unique<HeadlessEditField>());
  }
  ui::Button& AddToolButton(const std::string& /*name*/, const ui::Rect& /*bounds*/,
                            const std::string& /*hint*/) override {
    return Keep(std::make_unique<HeadlessButton>());
  }
  ui::Button& AddPushButton(const std::string& /*name*/, const ui::Rect& /*bounds*/,
                            const std::string& /*caption*/, int /*tab_order*/) override {
    return Keep(std::make_unique<HeadlessButton>());
  }
  ui::ListBox& AddListBox(const std::string& /*name*/, const ui::Rect& /*bounds*/,
                          int /*row_height*/, int /*tab_order*/) override {
    return Keep(std::make_unique<HeadlessListBox>());
  }
  ui::ProgressBar& AddProgressBar(const std::string& /*name*/,
                                  const ui::Rect& /*bounds*/) override {
    return Keep(std::make_unique<HeadlessProgressBar>());
  }
  void SetOnClose(ui::EventHandler handler) override { on_close_ = std::move(handler); }

 private:
  // The reference is taken before the move, which leaves control null. Growing the vector moves
  // only the pointers, so references handed out earlier stay valid until the window is destroyed.
  template <typename T>
  T& Keep(std::unique_ptr<T> control) {
    T& kept = *control;
    controls_.push_back(std::move(control));
    return kept;
  }

  std::vector<std::unique_ptr<ui::Control>> controls_;
  ui::EventHandler on_close_;
};

// Defined here because the header only declares HeadlessWindow, and unique_ptr needs the complete
// type to delete it.
HeadlessWindowing::HeadlessWindowing() = default;
HeadlessWindowing::~HeadlessWindowing() = default;

ui::Window& HeadlessWindowing::CreateMainWindow(const ui::WindowSpec& /*spec*/) {
  // A second call destroys the earlier window and its controls, so references to them must not
  // outlive it.
  window_ = std::make_unique<HeadlessWindow>();
  return *window_;
}

int HeadlessWindowing::ShowBox(const std::string& /*caption*/, const std::string& /*text*/,
                               ui::BoxIcon /*icon*/, ui::BoxButtons /*buttons*/) {
  // The benchmark compares this count before and after a click and expects exactly one more box.
  ++boxes;
  // Answers at once, so a run never waits here for a user.
  return ui::kAnswerCancel;
}

std::optional<std::string> HeadlessWindowing::ChooseFolder(const std::string& /*prompt*/,
                                                           const std::string& /*start*/) {
  return std::nullopt;
}

}  // namespace korvane::bench
