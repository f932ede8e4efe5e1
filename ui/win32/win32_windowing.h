// What the Win32 body of the windowing layer shows its own tests: the windows
// it made, found by the names the main window gave them.
#pragma once

#include <windows.h>

#include <string>

namespace korvane::ui {

// The main window of the windowing that exists now, or null.
HWND Win32MainWindow();

// The control of the main window made under `name` ("Edit1", "ListBox2"), or
// null when there is none.
HWND Win32Control(const std::string& name);

}  // namespace korvane::ui
