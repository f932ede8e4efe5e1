// The Windows program's entry point: the Win32 windowing, then the start
// that every platform shares. The program takes no command line.
#include <windows.h>

#include <memory>

#include "ui/native_windowing.h"
#include "ui/program_start.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
  int argc = 0;
  char* argv[] = {nullptr};
  const std::unique_ptr<korvane::ui::Windowing> windowing =
      korvane::ui::CreateNativeWindowing(argc, argv);
  return korvane::RunProgram(*windowing);
}
