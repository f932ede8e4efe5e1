// The program's start on a toolkit that takes the program's arguments: the
// windowing first, then the start that every platform shares. The program
// itself takes no arguments.
#include <memory>

#include "ui/native_windowing.h"
#include "ui/program_start.h"

int main(int argc, char** argv) {
  const std::unique_ptr<korvane::ui::Windowing> windowing =
      korvane::ui::CreateNativeWindowing(argc, argv);
  return korvane::RunProgram(*windowing);
}
