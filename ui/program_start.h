// The program's start once its toolkit is up, the same on every platform:
// this platform's services, the main window and the event loop.
#pragma once

#include "ui/windowing.h"

namespace korvane {

// Creates the main window on `windowing` (its creation loads the settings,
// whose messages come before the window) and runs the event loop; returns
// the program's exit code. When the system cannot tell where the program
// file is, the error box says so and the result is 1.
int RunProgram(ui::Windowing& windowing);

}  // namespace korvane
