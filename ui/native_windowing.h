// The windowing layer of this platform's toolkit, for the program's start.
#pragma once

#include <memory>

#include "ui/windowing.h"

namespace korvane::ui {

// Initialises the toolkit from the program's arguments (kept by reference:
// `argc` and `argv` must outlive the result) and returns its windowing. Only
// one may exist at a time.
std::unique_ptr<Windowing> CreateNativeWindowing(int& argc, char** argv);

}  // namespace korvane::ui
