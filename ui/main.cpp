// The program's start: the windowing, this platform's services, the main
// window and the event loop. The program takes no arguments.
#include <exception>
#include <memory>
#include <string>

#include "app/pipeline_converter.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "platform/shell.h"
#include "ui/main_form.h"
#include "ui/message_boxes.h"
#include "ui/native_windowing.h"

int main(int argc, char** argv) {
  using namespace korvane;  // NOLINT(google-build-using-namespace)
  const std::unique_ptr<ui::Windowing> windowing = ui::CreateNativeWindowing(argc, argv);

  std::string program_file;
  try {
    program_file = ProgramFilePath();
  } catch (const std::exception& e) {
    // Without the program file there is no application title either.
    ui::ShowErrorBox(*windowing, kWindowCaption, e.what());
    return 1;
  }
  const std::string program_folder = ProgramFolderOf(program_file);
  const std::unique_ptr<FileSystem> fs = CreateNativeFileSystem();
  const std::unique_ptr<ProcessRunner> runner = CreateNativeProcessRunner();
  const std::unique_ptr<Shell> shell = CreateNativeShell();
  PipelineConverter converter(*fs, *runner, program_folder);

  // Creating the window loads the settings; their messages come before it.
  TMainForm MainForm(*windowing, *fs, converter, *shell, program_file);
  return windowing->Run();
}
