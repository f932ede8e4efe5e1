// The program's start after the toolkit's.
#include "ui/program_start.h"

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

namespace korvane {

int RunProgram(ui::Windowing& windowing) {
  std::string program_file;
  try {
    program_file = ProgramFilePath();
  } catch (const std::exception& e) {
    // Without the program file there is no application title either.
    ui::ShowErrorBox(windowing, kWindowCaption, e.what());
    return 1;
  }
  const std::string program_folder = ProgramFolderOf(program_file);
  const std::unique_ptr<FileSystem> fs = CreateNativeFileSystem();
  const std::unique_ptr<ProcessRunner> runner = CreateNativeProcessRunner();
  const std::unique_ptr<Shell> shell = CreateNativeShell();
  PipelineConverter converter(*fs, *runner, program_folder);

  // Creating the window loads the settings; their messages come before it.
  TMainForm MainForm(windowing, *fs, converter, *shell, program_file);
  return windowing.Run();
}

}  // namespace korvane
