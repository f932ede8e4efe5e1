// Takes the picture of the window for the documentation: the program's own
// window, services and converter over a prepared program folder, one run
// clicked through on a real display (Xvfb), the final question declined,
// then the window as the X server shows it saved as PNG.
// Usage: korvane_screenshot OUTPUT.png PROGRAM_FOLDER/
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <string>

#include "app/pipeline_converter.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "ui/main_form.h"
#include "ui/native_windowing.h"

namespace {

// The log is not opened: the picture is of the window alone.
class NoShell : public korvane::Shell {
 public:
  void OpenDocument(const std::string& /*path*/) override {}
};

QWidget* MainWidget() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == "MainForm") return w;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.png PROGRAM_FOLDER/\n", argv[0]);
    return 2;
  }
  const std::string output = argv[1];
  const std::string program_folder = argv[2];
  int qt_argc = 1;
  const std::unique_ptr<korvane::ui::Windowing> windowing =
      korvane::ui::CreateNativeWindowing(qt_argc, argv);
  const std::unique_ptr<korvane::FileSystem> fs = korvane::CreateNativeFileSystem();
  const std::unique_ptr<korvane::ProcessRunner> runner = korvane::CreateNativeProcessRunner();
  NoShell shell;
  korvane::PipelineConverter converter(*fs, *runner, program_folder, program_folder);
  korvane::TMainForm form(*windowing, *fs, converter, shell, program_folder + "Korvane",
                          korvane::ProgramPlaces::AllIn(program_folder));

  bool saved = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    std::fprintf(stderr, "box: %s\n", box->text().toUtf8().constData());
    if (box->text() != "Finished. Open log?") {
      box->button(QMessageBox::Ok)->click();
      return;
    }
    box->button(QMessageBox::Cancel)->click();
    // Once the run is over and the window has repainted, take the picture.
    QTimer::singleShot(500, [&] {
      QWidget* main = MainWidget();
      const QPixmap shot = main->screen()->grabWindow(main->winId());
      saved = shot.save(QString::fromStdString(output), "PNG");
      main->close();
    });
  });
  answer.start(20);
  QTimer::singleShot(500, [] { MainWidget()->findChild<QPushButton*>("StartBtn")->click(); });
  windowing->Run();
  if (!saved) std::fprintf(stderr, "the picture was not saved\n");
  return saved ? 0 : 1;
}
