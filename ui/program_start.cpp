// The program's start after the toolkit's.
#include "ui/program_start.h"

#include <exception>
#include <memory>
#include <string>

#include "app/pipeline_converter.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "platform/program_places.h"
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
  const ProgramPlaces places = FindProgramPlaces(ProgramFolderOf(program_file));
  // The user's folders may not be there yet: setup.ini is read at once,
  // the others are written by every run. One that cannot be made shows as
  // the failure of its file.
  for (const std::string* folder : {&places.settings, &places.log, &places.temp_wav}) {
    MakeUserFolder(*folder);
  }
  const std::unique_ptr<FileSystem> fs = CreateNativeFileSystem();
  const std::unique_ptr<ProcessRunner> runner = CreateNativeProcessRunner();
  const std::unique_ptr<Shell> shell = CreateNativeShell();
  PipelineConverter converter(*fs, *runner, places.tools, places.temp_wav);

  // Creating the window loads the settings; their messages come before it.
  TMainForm MainForm(windowing, *fs, converter, *shell, program_file, places);
  return windowing.Run();
}

}  // namespace korvane
