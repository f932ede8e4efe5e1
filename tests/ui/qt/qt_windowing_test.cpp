// The Qt body of the windowing layer on Qt's offscreen platform: the window
// as built, the rows as drawn (read back from rendered pixels), the boxes and
// the folder chooser answered as a user would, and whole program lives
// through the event loop, a run clicked through among them.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/recording_display.h"
#include "tests/support/temp_tree.h"
#include "tests/ui/stub_services.h"
#include "ui/main_form.h"
#include "ui/native_windowing.h"

namespace korvane {
namespace {

using ::korvane::testing::FaultyFileSystem;
using ::korvane::testing::ReadFile;
using ::korvane::testing::RecordingShell;
using ::korvane::testing::TempTree;
using ::korvane::testing::UnusedConverter;

const std::string kHeader = "[Velmor's Korvane Synchronizer]";

std::string Ini(const std::string& in, const std::string& out) {
  return kHeader + "\r\nInDir=" + in + "\r\nOutDir=" + out + "\r\n";
}

QWidget* MainWidget() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == "MainForm") return w;
  }
  return nullptr;
}

template <typename T>
T* Child(const char* name) {
  QWidget* main = MainWidget();
  return main == nullptr ? nullptr : main->findChild<T*>(name);
}

// What a user does with a message box.
enum class Act { kOk, kCancel, kEsc, kClose, kEnter };

struct SeenBox {
  std::string title;
  std::string text;
  QMessageBox::Icon icon;
  std::vector<std::string> buttons;
  bool plain;
};

// Answers every message box that comes up, from inside its modal loop, with
// the next act of the script (OK once the script runs out), and records it.
// `before` runs on each box before it is answered.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  std::vector<Act> acts;
  std::vector<SeenBox> seen;
  std::function<void(const SeenBox&)> before;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box == last_) return;
    last_ = box;
    SeenBox s{box->windowTitle().toStdString(),
              box->text().toStdString(),
              box->icon(),
              {},
              box->textFormat() == Qt::PlainText};
    for (QAbstractButton* b : box->buttons()) s.buttons.push_back(b->text().toStdString());
    seen.push_back(s);
    if (before) before(s);
    const Act act = acts.empty() ? Act::kOk : acts.front();
    if (!acts.empty()) acts.erase(acts.begin());
    switch (act) {
      case Act::kOk:
        box->button(QMessageBox::Ok)->click();
        break;
      case Act::kCancel:
        box->button(QMessageBox::Cancel)->click();
        break;
      case Act::kEsc: {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &esc);
        break;
      }
      case Act::kClose:
        box->close();
        break;
      case Act::kEnter: {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box->defaultButton(), &enter);
        break;
      }
    }
  }
  QTimer timer_;
  QPointer<QMessageBox> last_;
};

// Ends a test that hangs in a modal loop, which would otherwise never return.
class Watchdog {
 public:
  explicit Watchdog(int ms) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      ADD_FAILURE() << "the window did not finish in time";
      std::abort();
    });
    timer_.start(ms);
  }

 private:
  QTimer timer_;
};

class QtWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "ui_qt_tests";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);  // lives as long as the process
    }
  }

  QtWindowTest() { tree.Folder("prog"); }
  ~QtWindowTest() override {
    form.reset();
    windowing.reset();
  }

  void Settings(const std::string& content) const { tree.File("prog/setup.ini", content); }
  TMainForm& Create() {
    windowing = ui::CreateNativeWindowing(argc_, argv_);
    form =
        std::make_unique<TMainForm>(*windowing, fs, converter, shell, program_folder + "korvane-qt",
                                    ProgramPlaces::AllIn(program_folder));
    return *form;
  }
  void ShowAndSettle() const {
    MainWidget()->show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  TempTree tree;
  const std::string program_folder = tree.Path("prog/");
  FaultyFileSystem fs;
  UnusedConverter converter;
  RecordingShell shell;
  std::unique_ptr<ui::Windowing> windowing;
  std::unique_ptr<TMainForm> form;

 private:
  int argc_ = 0;
  char** argv_ = nullptr;
};

// ---- The window as built.

TEST_F(QtWindowTest, WindowAsBuilt) {
  const std::string long_root = "/" + std::string(40, 'a') + "/";
  Settings(Ini(long_root, "/o/"));
  Create();
  QWidget* main = MainWidget();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->windowTitle(), "Korvane");
  EXPECT_EQ(main->minimumSize(), QSize(528, 636));
  EXPECT_EQ(main->maximumSize(), QSize(528, 636));
  EXPECT_FALSE(main->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(main->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(main->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(main->font().family(), "Tahoma");
  EXPECT_EQ(main->font().pointSize(), 8);
  EXPECT_EQ(main->font().styleHint(), QFont::SansSerif);

  const struct {
    const char* name;
    QRect geometry;
  } fixed[] = {
      {"Edit1", {8, 27, 217, 21}},         {"Edit2", {275, 27, 217, 21}},
      {"SpeedButton1", {231, 26, 23, 23}}, {"SpeedButton2", {498, 26, 23, 23}},
      {"ListBox1", {8, 73, 512, 240}},     {"ListBox2", {8, 338, 512, 240}},
      {"StartBtn", {445, 584, 75, 25}},    {"ProgressBar1", {8, 615, 305, 13}},
      {"LabelDoing", {8, 598, 431, 13}},
  };
  for (const auto& f : fixed) {
    QWidget* w = main->findChild<QWidget*>(f.name);
    ASSERT_NE(w, nullptr) << f.name;
    EXPECT_EQ(w->geometry(), f.geometry) << f.name;
  }
  // Labels that size themselves: placed by the design, sized by their text.
  const struct {
    const char* name;
    QPoint at;
    const char* text;
  } labels[] = {
      {"Label1", {319, 615}, kLabel1Caption}, {"Label2", {8, 8}, "Input folder:"},
      {"Label3", {275, 8}, "Output folder:"}, {"Label4", {88, 54}, "Files:"},
      {"Label5", {8, 54}, "Input Files:"},    {"Label6", {8, 319}, "Output Files:"},
      {"Label7", {176, 54}, "Folders:"},      {"Label8", {275, 54}, "Total:"},
      {"Label9", {176, 319}, "Folders:"},     {"Label10", {88, 319}, "Files:"},
      {"Label11", {275, 319}, "Total:"},      {"Label12", {8, 584}, "Task:"},
      {"LabelTask", {40, 584}, "0/x"},
  };
  for (const auto& l : labels) {
    auto* label = main->findChild<QLabel*>(l.name);
    ASSERT_NE(label, nullptr) << l.name;
    EXPECT_EQ(label->pos(), l.at) << l.name;
    EXPECT_EQ(label->size(), label->sizeHint()) << l.name;
    EXPECT_EQ(label->text().toStdString(), l.text) << l.name;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << l.name;
  }
  // The bottom-right caption fits in the window.
  EXPECT_LE(Child<QLabel>("Label1")->geometry().right(), 527);

  auto* edit1 = Child<QLineEdit>("Edit1");
  auto* edit2 = Child<QLineEdit>("Edit2");
  EXPECT_TRUE(edit1->isReadOnly());
  EXPECT_EQ(edit1->text().toStdString(), long_root);
  EXPECT_TRUE(edit1->toolTip().contains(QString::fromStdString(long_root)));
  EXPECT_TRUE(edit2->toolTip().isEmpty());
  for (const char* name : {"SpeedButton1", "SpeedButton2"}) {
    auto* b = Child<QToolButton>(name);
    EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor) << name;
    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << name;
    EXPECT_TRUE(b->text().isEmpty() && b->icon().isNull()) << name;
  }
  EXPECT_TRUE(Child<QToolButton>("SpeedButton1")->toolTip().contains("Choose input folder"));
  EXPECT_TRUE(Child<QToolButton>("SpeedButton2")->toolTip().contains("Choose output folder"));
  EXPECT_EQ(Child<QPushButton>("StartBtn")->text(), "Start");
  EXPECT_TRUE(Child<QPushButton>("StartBtn")->isEnabled());
  EXPECT_EQ(Child<QProgressBar>("ProgressBar1")->minimum(), 0);
  EXPECT_EQ(Child<QProgressBar>("ProgressBar1")->maximum(), 100);
  EXPECT_EQ(Child<QProgressBar>("ProgressBar1")->value(), 0);

  // The tab chain: Edit1, Edit2, ListBox1, StartBtn, ListBox2.
  std::vector<std::string> chain;
  QWidget* w = edit1;
  do {
    if ((w->focusPolicy() & Qt::TabFocus) != 0 && !w->objectName().isEmpty() && w != main) {
      chain.push_back(w->objectName().toStdString());
    }
    w = w->nextInFocusChain();
  } while (w != edit1);
  EXPECT_EQ(chain,
            (std::vector<std::string>{"Edit1", "Edit2", "ListBox1", "StartBtn", "ListBox2"}));
}

// The tooltip that Qt shows for a widget, once asked as the mouse would.
QLabel* ShownTooltip(QWidget* widget) {
  QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(widget, &help);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->inherits("QTipLabel") && w->isVisible()) return qobject_cast<QLabel*>(w);
  }
  return nullptr;
}

// A long root shows whole, on one line and as it is, however many
// separators and markup-like pieces it has.
TEST_F(QtWindowTest, FolderTooltipIsTheFieldsTextOnOneLine) {
  const std::string deep =
      "/media/music/Collection/Artists/Some Artist With A Long Name/"
      "Albums/Live At Some Place (Remastered Edition)/";
  const std::string markup = "/m/<b>bold</b>/&lt;/" + std::string(30, 'x') + "/";
  for (const std::string& root : {deep, markup}) {
    SCOPED_TRACE(root);
    Settings(Ini(root, "/o/"));
    form.reset();
    windowing.reset();
    Create();
    ShowAndSettle();
    QLineEdit* edit = Child<QLineEdit>("Edit1");
    QLabel* tip = ShownTooltip(edit);
    ASSERT_NE(tip, nullptr);
    if (tip->textFormat() == Qt::PlainText || !Qt::mightBeRichText(tip->text())) {
      EXPECT_EQ(tip->text().toStdString(), root);
    } else {
      QTextDocument shown;
      shown.setHtml(tip->text());
      EXPECT_EQ(shown.toPlainText().toStdString(), root);
    }
    const QFontMetrics metrics(tip->font());
    EXPECT_LT(tip->height(), 2 * metrics.lineSpacing());
    EXPECT_GE(tip->width(), metrics.horizontalAdvance(QString::fromStdString(root)));
    QToolTip::hideText();
  }
}

TEST_F(QtWindowTest, CaptionsResizeOrClipAsDesigned) {
  Settings(Ini("/m/", "/o/"));
  Create();
  form->SetStageCaption("3/5: Creating output directory tree...");
  auto* task = Child<QLabel>("LabelTask");
  EXPECT_EQ(task->pos(), QPoint(40, 584));
  EXPECT_EQ(task->size(), task->sizeHint());
  EXPECT_GT(task->width(), 100);
  form->SetActivityCaption("Transfering: /" + std::string(300, 'x') + "/<b>bold</b>.flac");
  auto* doing = Child<QLabel>("LabelDoing");
  EXPECT_EQ(doing->geometry(), QRect(8, 598, 431, 13));  // fixed: a long text is cut off
  EXPECT_EQ(form->LabelDoing->Text(),
            "Transfering: /" + std::string(300, 'x') + "/<b>bold</b>.flac");
}

// A run's log line takes one path from the caption read back and another as
// it stands; the text file writes both by one rule, which must be the rule by
// which the window turned the first into UTF-8.
TEST_F(QtWindowTest, CaptionsReadBackAsTheTextFilesWriteThem) {
  Settings(Ini("/m/", "/o/"));
  Create();
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"valid multi-byte", "Caf\xC3\xA9 \xE2\x99\xAA \xF0\x9F\x98\x80", "Café ♪ 😀"},
      {"a lone continuation byte",
       "a\x80"
       "b",
       "a" + R + "b"},
      {"a Latin-1 byte", "Caf\xE9", "Caf" + R},
      {"a truncated sequence before ASCII", "\xE2\x82x", R + R + "x"},
      {"a truncated sequence at the end", "\xF0\x9F\x98", R + R + R},
      {"a lead cut off by a whole sign", "\xE2\xE2\x82\xAC", R + "€"},
      {"an overlong form", "\xE0\x80\xAF", R + R + R},
      {"a surrogate", "\xED\xA0\x80", R + R + R},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form->SetActivityCaption("Transfering: /in/" + c.name);
    EXPECT_EQ(form->LabelDoing->Text(), "Transfering: /in/" + c.shown);
    EXPECT_EQ(form->LabelDoing->Text(), ReplaceInvalidUtf8("Transfering: /in/" + c.name));
  }
}

TEST_F(QtWindowTest, ProgressBarIsNeverBusyAndShowsFullPastItsMaximum) {
  Settings(Ini("/m/", "/o/"));
  Create();
  auto* bar = Child<QProgressBar>("ProgressBar1");
  form->SetProgressMax(5);
  form->SetProgressPosition(3);
  EXPECT_EQ(bar->maximum(), 5);
  EXPECT_EQ(bar->value(), 3);
  form->SetProgressPosition(9);  // above the maximum: full
  EXPECT_EQ(bar->value(), 5);
  form->SetProgressMax(0);
  form->SetProgressPosition(0);
  EXPECT_GT(bar->maximum(), 0);  // a range of 0 to 0 would be a busy indicator
  EXPECT_EQ(bar->value(), 0);
  form->SetProgressPosition(1);
  EXPECT_EQ(bar->value(), bar->maximum());
}

// Each pump, however soon after the last, puts the window's changes on the
// screen and handles what waits: the main window decides how often to pump.
TEST_F(QtWindowTest, EveryPumpPaintsTheChangesAndHandlesWhatWaits) {
  Settings(Ini("/m/", "/o/"));
  Create();
  ShowAndSettle();
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  Child<QLabel>("LabelDoing")->installEventFilter(&counter);
  int handled = 0;
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const int paints = counter.paints;
    form->SetActivityCaption("Transfering: /m/" + std::to_string(i) + ".flac");
    QMetaObject::invokeMethod(
        QApplication::instance(), [&] { ++handled; }, Qt::QueuedConnection);
    windowing->Pump();
    EXPECT_GT(counter.paints, paints);
    EXPECT_EQ(handled, i);
  }
}

// ---- Drawing the entry views.

// Pixels of one row that the black text covers by half or more, told from
// how far each is darkened from the row's background.
std::vector<QPoint> Ink(const QImage& image, int top, int height, QColor background) {
  std::vector<QPoint> ink;
  for (int y = top; y < top + height; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const double cover = 1.0 - image.pixelColor(x, y).greenF() / background.greenF();
      if (cover >= 0.5) ink.emplace_back(x, y - top);
    }
  }
  return ink;
}

int Rightmost(const std::vector<QPoint>& points) {
  int right = -1;
  for (const QPoint& p : points) right = std::max(right, p.x());
  return right;
}

// Points in one set and not in the other.
std::size_t Difference(const std::vector<QPoint>& a, const std::vector<QPoint>& b) {
  std::size_t n = 0;
  for (const QPoint& p : a) n += std::find(b.begin(), b.end(), p) == b.end() ? 1 : 0;
  for (const QPoint& p : b) n += std::find(a.begin(), a.end(), p) == a.end() ? 1 : 0;
  return n;
}

TEST_F(QtWindowTest, FolderRowsOnTheTintWithoutMarkerFileRowsOnWhite) {
  Settings(Ini("/m/", "/o/"));
  Create();
  ShowAndSettle();
  const std::vector<std::string> entries = {"/m/Artist<DIR>", "/m/Artist", "/m/Artist<DIR>",
                                            "/m/" + std::string(400, 'w')};
  const std::vector<bool> folder = {true, false, true, false};
  form->ReplaceRows(Side::kInput, testing::RowsOf(entries, folder, 3));
  auto* view = Child<QListView>("ListBox1");
  QApplication::processEvents();
  const QImage image = view->viewport()->grab().toImage();
  ASSERT_EQ(image.devicePixelRatio(), 1.0);
  const int row = view->visualRect(view->model()->index(1, 0)).top();
  ASSERT_EQ(row, 13);  // the fixed row height
  const QColor tint(235, 235, 220);
  EXPECT_EQ(image.pixelColor(450, 6), tint);
  EXPECT_EQ(image.pixelColor(450, 13 + 6), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(450, 26 + 6), tint);
  EXPECT_EQ(image.pixelColor(450, 52 + 6), QColor(Qt::white));  // below the last row
  // A text wider than the view is cut at its right edge: no sideways scrolling.
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
  EXPECT_GT(Rightmost(Ink(image, 39, 13, Qt::white)), image.width() - 10);

  // The folder row shows the same text as the file row "Artist": no marker.
  const std::vector<QPoint> folder_ink = Ink(image, 0, 13, tint);
  const std::vector<QPoint> file_ink = Ink(image, 13, 13, Qt::white);
  ASSERT_GT(file_ink.size(), 20u);
  // Equal but for a pixel or two where smoothing rounds differently on the
  // two backgrounds; the marker would add dozens, right of the name.
  EXPECT_LE(Difference(folder_ink, file_ink), 3u);
  EXPECT_LE(Rightmost(folder_ink), Rightmost(file_ink) + 1);
  // Drawn at the row's left edge, with no margin.
  int left = image.width();
  for (const QPoint& p : file_ink) left = std::min(left, p.x());
  EXPECT_LE(left, 2);

  // A selected row is drawn like any other, and selecting moves no focus.
  QWidget* focus_before = QApplication::focusWidget();
  form->SelectInputRow(2);
  QApplication::processEvents();
  EXPECT_EQ(view->currentIndex().row(), 2);
  EXPECT_TRUE(view->selectionModel()->isRowSelected(2, QModelIndex()));
  EXPECT_EQ(QApplication::focusWidget(), focus_before);
  EXPECT_FALSE(view->hasFocus());
  const QImage selected = view->viewport()->grab().toImage();
  EXPECT_EQ(selected.copy(0, 26, image.width(), 13), image.copy(0, 26, image.width(), 13));
  EXPECT_EQ(selected.copy(0, 26, image.width(), 13), image.copy(0, 0, image.width(), 13));
}

TEST_F(QtWindowTest, SelectingScrollsTheRowIntoView) {
  Settings(Ini("/m/", "/o/"));
  Create();
  ShowAndSettle();
  std::vector<std::string> entries;
  for (int i = 0; i < 1000; ++i) entries.push_back("/m/" + std::to_string(i) + ".mp3");
  const std::vector<bool> folder(entries.size(), false);
  form->ReplaceRows(Side::kInput, testing::RowsOf(entries, folder, 3));
  auto* view = Child<QListView>("ListBox1");
  form->SelectInputRow(900);
  QApplication::processEvents();
  const QRect row = view->visualRect(view->model()->index(900, 0));
  EXPECT_TRUE(view->viewport()->rect().contains(row)) << row.top();
  EXPECT_EQ(view->currentIndex().row(), 900);
}

// New rows replace the old ones as if the list had been emptied first: the
// view starts again at its first row, with nothing selected.
TEST_F(QtWindowTest, ReplacedRowsStartAtTheFirstRow) {
  Settings(Ini("/m/", "/o/"));
  Create();
  ShowAndSettle();
  std::vector<std::string> entries;
  for (int i = 0; i < 1000; ++i) entries.push_back("/m/" + std::to_string(i) + ".mp3");
  const std::vector<bool> folder(entries.size(), false);
  auto* view = Child<QListView>("ListBox1");
  form->ReplaceRows(Side::kInput, testing::RowsOf(entries, folder, 3));
  form->SelectInputRow(900);
  QApplication::processEvents();
  ASSERT_GT(view->verticalScrollBar()->value(), 0);

  const std::vector<std::string> shorter(entries.begin(), entries.begin() + 950);
  form->ReplaceRows(Side::kInput, testing::RowsOf(shorter, folder, 3));
  QApplication::processEvents();
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
  EXPECT_EQ(view->indexAt(QPoint(1, 1)).row(), 0);
  EXPECT_FALSE(view->selectionModel()->hasSelection());
}

// The view holds a million rows without building a widget per row; how fast
// is for the benchmarks to say, not a test.
TEST_F(QtWindowTest, AMillionRowsAreShownAndTheSelectedOneBroughtIntoView) {
  Settings(Ini("/m/", "/o/"));
  Create();
  ShowAndSettle();
  std::vector<std::string> entries;
  entries.reserve(1'000'000);
  for (int i = 0; i < 1'000'000; ++i) {
    entries.push_back("/m/Artist " + std::to_string(i / 100) + "/Track " + std::to_string(i));
  }
  const std::vector<bool> folder(entries.size(), false);
  form->ReplaceRows(Side::kInput, testing::RowsOf(entries, folder, 3));
  form->SelectInputRow(999'999);
  QApplication::processEvents();
  Child<QListView>("ListBox1")->viewport()->grab();
  auto* view = Child<QListView>("ListBox1");
  EXPECT_EQ(view->model()->rowCount(), 1'000'000);
  EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(view->currentIndex())));
}

// ---- Boxes and the chooser.

TEST_F(QtWindowTest, BoxesAnswerAsTheUserClosedThem) {
  Settings(Ini("/m/", "/o/"));
  Create();
  BoxAnswerer answerer;
  answerer.acts = {Act::kOk,     Act::kEsc, Act::kClose, Act::kEnter,
                   Act::kCancel, Act::kEsc, Act::kClose};
  using ui::BoxButtons;
  using ui::BoxIcon;
  EXPECT_EQ(windowing->ShowBox("Error", "<b>x</b>", BoxIcon::kError, BoxButtons::kOk), 1);
  EXPECT_EQ(windowing->ShowBox("Error", "e", BoxIcon::kError, BoxButtons::kOk), 2);
  EXPECT_EQ(windowing->ShowBox("Korvane", "m", BoxIcon::kNone, BoxButtons::kOk), 2);
  EXPECT_EQ(windowing->ShowBox("Confirm", "c", BoxIcon::kInformation, BoxButtons::kOkCancel), 1);
  EXPECT_EQ(windowing->ShowBox("Confirm", "c", BoxIcon::kInformation, BoxButtons::kOkCancel), 2);
  EXPECT_EQ(windowing->ShowBox("Confirm", "c", BoxIcon::kInformation, BoxButtons::kOkCancel), 2);
  EXPECT_EQ(windowing->ShowBox("Confirm", "c", BoxIcon::kInformation, BoxButtons::kOkCancel), 2);
  ASSERT_EQ(answerer.seen.size(), 7u);
  EXPECT_EQ(answerer.seen[0].title, "Error");
  EXPECT_EQ(answerer.seen[0].text, "<b>x</b>");
  EXPECT_TRUE(answerer.seen[0].plain);
  EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Critical);
  EXPECT_EQ(answerer.seen[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(answerer.seen[2].icon, QMessageBox::NoIcon);
  EXPECT_EQ(answerer.seen[3].icon, QMessageBox::Information);
  EXPECT_EQ(answerer.seen[3].buttons, (std::vector<std::string>{"OK", "Cancel"}));
}

TEST_F(QtWindowTest, ChooserOpensAtTheStartAndAnswersWithoutTrailingSeparator) {
  Settings(Ini("/m/", "/o/"));
  Create();
  tree.Folder("start");
  tree.Folder("target");
  struct Seen {
    std::string title;
    std::string directory;
    bool dirs_only;
  };
  std::vector<Seen> seen;
  std::vector<std::function<void(QFileDialog*)>> acts = {
      [&](QFileDialog* d) {
        d->setDirectory(QString::fromStdString(tree.Path("target")));
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, as its button would
      },
      [](QFileDialog* d) { d->reject(); },
      [](QFileDialog* d) {
        d->setDirectory("/");
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, as its button would
      },
  };
  QTimer poll;
  QPointer<QFileDialog> last;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog == last || acts.empty()) return;
    last = dialog;
    seen.push_back({dialog->windowTitle().toStdString(),
                    dialog->directory().absolutePath().toStdString(),
                    dialog->testOption(QFileDialog::ShowDirsOnly)});
    auto act = acts.front();
    acts.erase(acts.begin());
    act(dialog);
  });
  poll.start(5);
  EXPECT_EQ(windowing->ChooseFolder("Select input folder", tree.Path("start/")),
            std::optional<std::string>(tree.Path("target")));
  EXPECT_EQ(windowing->ChooseFolder("Select output folder", tree.Path("start/")), std::nullopt);
  EXPECT_EQ(windowing->ChooseFolder("Select input folder", ""), std::optional<std::string>("/"));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].title, "Select input folder");
  EXPECT_EQ(seen[0].directory, tree.Path("start"));
  EXPECT_TRUE(seen[0].dirs_only);
  EXPECT_EQ(seen[1].title, "Select output folder");
  EXPECT_EQ(seen[2].directory, QDir::homePath().toStdString());  // nothing to start at
}

// ---- Whole program lives through the event loop.

class QtLifeTest : public QtWindowTest {
 protected:
  QtLifeTest() {
    tree.File("in/Artist/Album/01 Song.mp3", "song");
    tree.File("in/b.wma", "b");
    tree.File("out/Old/stale.mp3", "old");
    Settings(Ini(tree.Path("in/"), tree.Path("out/")));
  }
  // Clicks Start once the event loop runs.
  static void ClickStartSoon() {
    QTimer::singleShot(0, [] { Child<QPushButton>("StartBtn")->click(); });
  }
};

TEST_F(QtLifeTest, RunClickedThroughThenClosed) {
  Create();
  BoxAnswerer answerer;
  answerer.acts = {Act::kCancel};  // "Finished. Open log?": no
  answerer.before = [&](const SeenBox& box) {
    if (box.text != "Finished. Open log?") return;
    // At the final question the run has done its work and the window shows it.
    EXPECT_EQ(Child<QLabel>("LabelTask")->text(), "5/5: All files added");
    EXPECT_EQ(Child<QLabel>("LabelDoing")->text(), "Completed");
    EXPECT_EQ(Child<QLabel>("Label8")->text(), "Total: 4");
    EXPECT_EQ(Child<QLabel>("Label4")->text(), "Files: 2");
    EXPECT_EQ(Child<QLabel>("Label7")->text(), "Folders: 2");
    EXPECT_EQ(Child<QLabel>("Label11")->text(), "Total: 4");
    EXPECT_EQ(Child<QLabel>("Label10")->text(), "Files: 2");
    EXPECT_EQ(Child<QLabel>("Label9")->text(), "Folders: 2");
    EXPECT_EQ(Child<QListView>("ListBox1")->model()->rowCount(), 4);
    EXPECT_EQ(Child<QListView>("ListBox2")->model()->rowCount(), 4);
    EXPECT_FALSE(Child<QPushButton>("StartBtn")->isEnabled());
    EXPECT_FALSE(Child<QToolButton>("SpeedButton1")->isEnabled());
    // The window came up in the centre of the screen.
    const QPoint off = MainWidget()->frameGeometry().center() -
                       MainWidget()->screen()->availableGeometry().center();
    EXPECT_LE(std::abs(off.x()), 2);  // rounding of the two centres
    EXPECT_LE(std::abs(off.y()), 2);
    // Once the run has ended, the user closes the window.
    QTimer::singleShot(0, [] { MainWidget()->close(); });
  };
  ClickStartSoon();
  const Watchdog watchdog(60000);
  EXPECT_EQ(windowing->Run(), 0);

  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(answerer.seen[0].title, "Confirm");
  EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Information);
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_EQ(ReadFile(tree.Path("out/Artist/Album/01 Song.mp3")), "song");
  EXPECT_EQ(ReadFile(tree.Path("out/b.wma")), "b");
  EXPECT_FALSE(std::filesystem::exists(tree.Path("out/Old")));
  EXPECT_TRUE(Child<QPushButton>("StartBtn")->isEnabled());
  EXPECT_TRUE(Child<QToolButton>("SpeedButton2")->isEnabled());
  EXPECT_FALSE(MainWidget()->isVisible());
  EXPECT_EQ(ReadFile(program_folder + "setup.ini"), Ini(tree.Path("in/"), tree.Path("out/")));
}

TEST_F(QtLifeTest, CloseDuringARunWaitsForItsEnd) {
  Create();
  std::filesystem::remove(program_folder + "setup.ini");
  BoxAnswerer answerer;
  answerer.acts = {Act::kOk};  // "Finished. Open log?": yes
  bool visible_at_question = false;
  bool saved_at_question = false;
  answerer.before = [&](const SeenBox& box) {
    if (box.text != "Finished. Open log?") return;
    visible_at_question = MainWidget()->isVisible();
    saved_at_question = std::filesystem::exists(program_folder + "setup.ini");
  };
  // The close request waits in the queue until the run's first pump.
  QTimer::singleShot(0, [] {
    QMetaObject::invokeMethod(
        MainWidget(), [] { MainWidget()->close(); }, Qt::QueuedConnection);
    Child<QPushButton>("StartBtn")->click();
  });
  const Watchdog watchdog(60000);
  EXPECT_EQ(windowing->Run(), 0);
  EXPECT_TRUE(saved_at_question);
  EXPECT_TRUE(visible_at_question);
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(shell.opened, std::vector<std::string>{program_folder + "logfile.txt"});
  EXPECT_EQ(ReadFile(tree.Path("out/b.wma")), "b");
  EXPECT_EQ(ReadFile(program_folder + "setup.ini"), Ini(tree.Path("in/"), tree.Path("out/")));
}

TEST_F(QtLifeTest, QuitRequestedWhileCreatingEndsTheProgramAfterAGlimpse) {
  Settings("[Wrong header]\r\n");
  BoxAnswerer answerer;  // answers "Error! Ini file corrupted!" with OK
  Create();
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(answerer.seen[0].title, "Error");
  EXPECT_EQ(answerer.seen[0].text, "Error! Ini file corrupted!");
  bool shown = false;
  QTimer::singleShot(0, [&] { shown = MainWidget()->isVisible(); });
  const Watchdog watchdog(20000);
  EXPECT_EQ(windowing->Run(), 0);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(MainWidget()->isVisible());
  EXPECT_EQ(ReadFile(program_folder + "setup.ini"), "[Wrong header]\r\n");  // not rewritten
}

TEST_F(QtLifeTest, FailedSaveIsReportedAndTheWindowClosesAllTheSame) {
  Create();
  fs.Fail("ReplaceFile", "setup.ini", 5);  // read-only, say
  BoxAnswerer answerer;
  QTimer::singleShot(0, [] { MainWidget()->close(); });
  const Watchdog watchdog(20000);
  EXPECT_EQ(windowing->Run(), 0);
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(answerer.seen[0].title, "korvane-qt");  // the application title of the program file
  EXPECT_EQ(answerer.seen[0].text, "File access denied.");
  EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Critical);
  EXPECT_FALSE(MainWidget()->isVisible());
}

using QtHaltDeathTest = QtWindowTest;

TEST_F(QtHaltDeathTest, HaltEndsTheProgramAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Settings(Ini("/m/", "/o/"));
  Create();
  EXPECT_EXIT(
      {
        windowing->Halt();
        std::abort();
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvane
