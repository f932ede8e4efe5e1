// The program folder: where the running executable sits. The settings file,
// the run log, Temp.wav and the tool subfolders live here.
#pragma once

#include <string>

namespace korvane {

// The folder of the running executable, ending in the path separator (on
// Windows in the user's form, never the \\?\ long-path form).
// Throws IoError when the system cannot tell where the program is.
std::string ProgramFolder();

}  // namespace korvane
