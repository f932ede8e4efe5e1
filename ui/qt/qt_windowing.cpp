// The windowing layer on Qt 6 Widgets. Layout pixels are Qt's device-
// independent pixels, which Qt scales by the screen's device pixel ratio.
#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ui/native_windowing.h"
#include "ui/windowing.h"

namespace korvane::ui {
namespace {

QString ToQ(const std::string& text) { return QString::fromStdString(text); }
QString ToQ(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string FromQ(const QString& text) { return text.toStdString(); }
QRect ToQ(const Rect& r) { return {r.left, r.top, r.width, r.height}; }
Rect FromQ(const QRect& r) { return {r.left(), r.top(), r.width(), r.height()}; }
QColor ToQ(Color c) { return {c.red, c.green, c.blue}; }

// A tooltip showing `text` as it is, on one line. Qt shows a tooltip that
// looks like markup as rich text, wrapped to a width of its own choosing, and
// any other as plain text on one line; a text that merely looks like markup
// (a Linux name may hold "<b>") is escaped and kept from wrapping.
QString OneLineTooltip(const std::string& text) {
  QString plain = ToQ(text);
  if (!Qt::mightBeRichText(plain)) return plain;
  return "<p style='white-space:pre'>" + plain.toHtmlEscaped() + "</p>";
}

class QtWindowing;

// Runs a handler as an event of the window, so that a requested quit waits
// until no handler is running.
void Dispatch(QtWindowing& owner, const EventHandler& handler);

// ---- The drawing surface of one row.

class QtCanvas : public Canvas {
 public:
  explicit QtCanvas(QPainter& painter) : painter_(painter) {}
  void SetBrushColor(Color color) override { brush_ = ToQ(color); }
  void SetFontColor(Color color) override { font_color_ = ToQ(color); }
  void FillRect(const Rect& rect) override { painter_.fillRect(ToQ(rect), brush_); }
  void TextOut(int x, int y, std::string_view text) override {
    const QString line = ToQ(text);
    const QFontMetrics metrics(painter_.font());
    painter_.fillRect(QRect(x, y, metrics.horizontalAdvance(line), metrics.height()), brush_);
    painter_.setPen(font_color_);
    painter_.drawText(x, y + metrics.ascent(), line);
  }

 private:
  QPainter& painter_;
  QColor brush_ = Qt::white;
  QColor font_color_ = Qt::black;
};

// ---- List box: a view over the packed rows, each row painted by the handler.

class RowModel : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // The text serves keyboard search and accessibility; painting is the handler's.
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return ToQ(rows_.text(static_cast<std::size_t>(index.row())));
  }
  void SetRows(ListRows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  const ListRows& rows() const { return rows_; }

 private:
  ListRows rows_;
};

class RowDelegate : public QAbstractItemDelegate {
 public:
  RowDelegate(QObject* parent, int row_height)
      : QAbstractItemDelegate(parent), height_(row_height) {}
  void SetHandler(DrawItemHandler handler) { handler_ = std::move(handler); }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    if (handler_) {
      QtCanvas canvas(*painter);
      handler_(canvas, static_cast<std::size_t>(index.row()), FromQ(option.rect));
    }
    painter->restore();
    // The one visible mark of the current row, drawn only while the list box
    // has the keyboard focus: a dotted rectangle that inverts what it covers.
    if ((option.state & QStyle::State_HasFocus) != 0) {
      painter->save();
      painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      painter->setPen(QPen(Qt::white, 1, Qt::DotLine));
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
      painter->restore();
    }
  }
  // Rows take the view's width whatever their text, so the view never
  // scrolls sideways: a long text is cut at the right edge.
  QSize sizeHint(const QStyleOptionViewItem& /*option*/,
                 const QModelIndex& /*index*/) const override {
    return {1, height_};
  }

 private:
  int height_;
  DrawItemHandler handler_;
};

class QtListBox : public ListBox {
 public:
  QtListBox(QWidget* parent, int row_height) : view_(new QListView(parent)) {
    model_ = new RowModel;
    model_->setParent(view_);
    delegate_ = new RowDelegate(view_, row_height);
    view_->setModel(model_);
    view_->setItemDelegate(delegate_);
    view_->setUniformItemSizes(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view_->setTextElideMode(Qt::ElideNone);
    view_->setWordWrap(false);
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    view_->setPalette(palette);
  }
  void SetRows(ListRows rows) override {
    model_->SetRows(std::move(rows));
    // A reset model keeps the view's scroll position; an emptied list box
    // has none left to keep.
    view_->scrollToTop();
  }
  const ListRows& Rows() const override { return model_->rows(); }
  void SelectRow(std::size_t index) override {
    if (index >= model_->rows().size()) return;
    const QModelIndex row = model_->index(static_cast<int>(index));
    view_->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    view_->scrollTo(row);
  }
  void SetOnDrawItem(DrawItemHandler handler) override {
    delegate_->SetHandler(std::move(handler));
  }
  QListView* widget() const { return view_; }

 private:
  QListView* view_;
  RowModel* model_;
  RowDelegate* delegate_;
};

// ---- The simple controls.

class QtLabel : public Label {
 public:
  QtLabel(QWidget* parent, bool auto_size) : label_(new QLabel(parent)), auto_size_(auto_size) {
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(false);
  }
  void SetText(const std::string& text) override {
    label_->setText(ToQ(text));
    if (auto_size_) label_->resize(label_->sizeHint());
  }
  std::string Text() const override { return FromQ(label_->text()); }
  QLabel* widget() const { return label_; }

 private:
  QLabel* label_;
  bool auto_size_;
};

class QtEditField : public EditField {
 public:
  explicit QtEditField(QWidget* parent) : edit_(new QLineEdit(parent)) { edit_->setReadOnly(true); }
  void SetText(const std::string& text) override {
    edit_->setText(ToQ(text));
    edit_->setCursorPosition(0);  // a long path shows its beginning
  }
  std::string Text() const override { return FromQ(edit_->text()); }
  QLineEdit* widget() const { return edit_; }
  void SetHint(const std::string& text) override {
    hint_ = text;
    Update();
  }
  void SetShowHint(bool show) override {
    show_hint_ = show;
    Update();
  }

 private:
  void Update() { edit_->setToolTip(show_hint_ ? OneLineTooltip(hint_) : QString()); }
  QLineEdit* edit_;
  std::string hint_;
  bool show_hint_ = false;
};

class QtButton : public Button {
 public:
  QtButton(QtWindowing& owner, QAbstractButton* button) : owner_(owner), button_(button) {
    QObject::connect(button_, &QAbstractButton::clicked, button_, [this] {
      if (handler_) Dispatch(owner_, handler_);
    });
  }
  void SetEnabled(bool enabled) override { button_->setEnabled(enabled); }
  void SetOnClick(EventHandler handler) override { handler_ = std::move(handler); }

 private:
  QtWindowing& owner_;
  QAbstractButton* button_;
  EventHandler handler_;
};

class QtProgressBar : public ProgressBar {
 public:
  explicit QtProgressBar(QWidget* parent) : bar_(new QProgressBar(parent)) {
    bar_->setTextVisible(false);
    Update();
  }
  void SetMax(int maximum) override {
    max_ = maximum;
    Update();
  }
  void SetPosition(int position) override {
    position_ = position;
    Update();
  }
  QProgressBar* widget() const { return bar_; }

 private:
  void Update() {
    // Qt ignores a value outside the range and turns a range of 0 to 0 into a
    // busy indicator; the bar here is always a plain one.
    const int top = std::max(max_, 1);
    const int shown = max_ <= 0 ? (position_ > max_ ? top : 0) : std::clamp(position_, 0, max_);
    bar_->setRange(0, top);
    bar_->setValue(shown);
  }
  QProgressBar* bar_;
  int max_ = 100;
  int position_ = 0;
};

// ---- The main window.

class MainWidget : public QWidget {
 public:
  explicit MainWidget(QtWindowing& owner) : owner_(owner) {}
  void SetOnClose(EventHandler handler) { on_close_ = std::move(handler); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QtWindowing& owner_;
  EventHandler on_close_;
};

class QtWindow : public Window {
 public:
  QtWindow(QtWindowing& owner, const WindowSpec& spec) : owner_(owner) {
    widget_ = std::make_unique<MainWidget>(owner);
    widget_->setObjectName(ToQ(spec.name));
    widget_->setWindowTitle(ToQ(spec.caption));
    widget_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                            Qt::MSWindowsFixedSizeDialogHint);
    widget_->setFixedSize(spec.client_width, spec.client_height);
    // Where the face is not installed, the font matcher picks the closest
    // sans-serif one.
    QFont font(ToQ(spec.font_family), spec.font_points);
    font.setStyleHint(QFont::SansSerif);
    widget_->setFont(font);
  }
  ~QtWindow() override {
    controls_.clear();  // the wrappers go before the widgets they point to
    widget_.reset();
  }
  QtWindow(const QtWindow&) = delete;
  QtWindow& operator=(const QtWindow&) = delete;

  Label& AddLabel(const std::string& name, const Rect& bounds, const std::string& text,
                  bool auto_size) override {
    auto label = std::make_unique<QtLabel>(widget_.get(), auto_size);
    Place(label->widget(), name, bounds, -1);
    label->SetText(text);
    return Keep(std::move(label));
  }
  EditField& AddEditField(const std::string& name, const Rect& bounds, int tab_order) override {
    auto field = std::make_unique<QtEditField>(widget_.get());
    Place(field->widget(), name, bounds, tab_order);
    return Keep(std::move(field));
  }
  Button& AddToolButton(const std::string& name, const Rect& bounds,
                        const std::string& hint) override {
    auto* button = new QToolButton(widget_.get());
    button->setToolTip(OneLineTooltip(hint));
    button->setCursor(Qt::PointingHandCursor);
    Place(button, name, bounds, -1);
    return Keep(std::make_unique<QtButton>(owner_, button));
  }
  Button& AddPushButton(const std::string& name, const Rect& bounds, const std::string& caption,
                        int tab_order) override {
    auto* button = new QPushButton(ToQ(caption), widget_.get());
    button->setAutoDefault(false);
    Place(button, name, bounds, tab_order);
    return Keep(std::make_unique<QtButton>(owner_, button));
  }
  ListBox& AddListBox(const std::string& name, const Rect& bounds, int row_height,
                      int tab_order) override {
    auto box = std::make_unique<QtListBox>(widget_.get(), row_height);
    Place(box->widget(), name, bounds, tab_order);
    return Keep(std::move(box));
  }
  ProgressBar& AddProgressBar(const std::string& name, const Rect& bounds) override {
    auto bar = std::make_unique<QtProgressBar>(widget_.get());
    Place(bar->widget(), name, bounds, -1);
    return Keep(std::move(bar));
  }
  void SetOnClose(EventHandler handler) override { widget_->SetOnClose(std::move(handler)); }

  MainWidget* widget() const { return widget_.get(); }

  // Brings the window up in the centre of the screen.
  void Show() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = widget_->frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      widget_->move(frame.topLeft());
    }
    widget_->show();
    if (!tab_chain_.empty()) tab_chain_.begin()->second->setFocus();
  }

 private:
  void Place(QWidget* w, const std::string& name, const Rect& bounds, int tab_order) {
    w->setObjectName(ToQ(name));
    w->setGeometry(ToQ(bounds));
    if (tab_order < 0) {
      w->setFocusPolicy(Qt::NoFocus);
    } else {
      w->setFocusPolicy(Qt::StrongFocus);
      tab_chain_.emplace(tab_order, w);
      QWidget* previous = nullptr;
      for (const auto& [order, next] : tab_chain_) {
        if (previous != nullptr) QWidget::setTabOrder(previous, next);
        previous = next;
      }
    }
  }
  template <typename T>
  T& Keep(std::unique_ptr<T> control) {
    T& ref = *control;
    controls_.push_back(std::move(control));
    return ref;
  }

  QtWindowing& owner_;
  std::unique_ptr<MainWidget> widget_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::multimap<int, QWidget*> tab_chain_;
};

// ---- Message boxes: OK answers 1 only when its button was pressed.

class AnswerBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;
  bool dismissed() const { return dismissed_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Cancel)) {
      dismissed_ = true;
      reject();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    dismissed_ = true;
    QMessageBox::closeEvent(event);
  }

 private:
  bool dismissed_ = false;
};

// ---- The windowing.

class QtWindowing : public Windowing {
 public:
  QtWindowing(int& argc, char** argv) {
    if (QApplication::instance() == nullptr) app_ = std::make_unique<QApplication>(argc, argv);
    // The program ends on a requested quit only, never because its last
    // window went away while a handler still runs.
    QApplication::setQuitOnLastWindowClosed(false);
    // The installed menu entry's id (packaging/): a desktop matches the
    // window to that entry and its icon by it (on Wayland, the app id).
    QApplication::setDesktopFileName("org.korvane.Korvane");
  }
  ~QtWindowing() override { window_.reset(); }
  QtWindowing(const QtWindowing&) = delete;
  QtWindowing& operator=(const QtWindowing&) = delete;

  // A top-level Qt window has its own taskbar entry on every desktop.
  Window& CreateMainWindow(const WindowSpec& spec) override {
    window_ = std::make_unique<QtWindow>(*this, spec);
    return *window_;
  }

  int Run() override {
    window_->Show();
    if (quit_requested_) {
      QCoreApplication::processEvents();
      window_->widget()->hide();
      return 0;
    }
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
    window_->widget()->hide();
    return 0;
  }

  void Pump() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }

  void RequestQuit() override {
    quit_requested_ = true;
    QuitWhenIdle();
  }

  void Halt() override { std::exit(0); }

  int ShowBox(const std::string& caption, const std::string& text, BoxIcon icon,
              BoxButtons buttons) override {
    // Before the main window is shown the box stands on its own, centred on
    // the screen; afterwards it is modal to the window and centred on it.
    QWidget* parent =
        window_ != nullptr && window_->widget()->isVisible() ? window_->widget() : nullptr;
    AnswerBox box(parent);
    box.setWindowTitle(ToQ(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQ(text));
    box.setIcon(icon == BoxIcon::kError         ? QMessageBox::Critical
                : icon == BoxIcon::kInformation ? QMessageBox::Information
                                                : QMessageBox::NoIcon);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    if (buttons == BoxButtons::kOkCancel) box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(ok);
    box.exec();
    return !box.dismissed() && box.clickedButton() == ok ? kAnswerOk : kAnswerCancel;
  }

  std::optional<std::string> ChooseFolder(const std::string& prompt,
                                          const std::string& start) override {
    QFileDialog dialog(window_ != nullptr ? window_->widget() : nullptr, ToQ(prompt));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    dialog.setDirectory(start.empty() ? QDir::homePath() : ToQ(start));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    // cleanPath drops a trailing "/" except from the root.
    return FromQ(QDir::cleanPath(QDir(chosen.front()).absolutePath()));
  }

  void Dispatch(const EventHandler& handler) {
    ++depth_;
    handler();
    --depth_;
    QuitWhenIdle();
  }
  bool InHandler() const { return depth_ > 0; }

 private:
  void QuitWhenIdle() {
    if (quit_requested_ && depth_ == 0 && loop_ != nullptr) loop_->exit(0);
  }

  std::unique_ptr<QApplication> app_;
  std::unique_ptr<QtWindow> window_;
  QEventLoop* loop_ = nullptr;
  int depth_ = 0;
  bool quit_requested_ = false;
};

void Dispatch(QtWindowing& owner, const EventHandler& handler) { owner.Dispatch(handler); }

void MainWidget::closeEvent(QCloseEvent* event) {
  owner_.Dispatch([this] {
    if (on_close_) on_close_();
    owner_.RequestQuit();
  });
  // Closed in the middle of a handler (a run pumping events), the window
  // stays until that handler has finished; the quit then ends the program.
  event->setAccepted(!owner_.InHandler());
}

}  // namespace

std::unique_ptr<Windowing> CreateNativeWindowing(int& argc, char** argv) {
  return std::make_unique<QtWindowing>(argc, argv);
}

}  // namespace korvane::ui
