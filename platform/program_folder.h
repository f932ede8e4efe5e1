// The program's place: the running program file, and its folder, where the
// settings file, the run log, Temp.wav and the tool subfolders live unless
// ProgramPlaces (platform/program_places.h) puts them elsewhere. Every front
// end learns both from here; the application title is the program file's
// name.
#pragma once

#include <string>
#include <string_view>

#include "platform/path.h"

namespace korvane {

// The full path of the running program file, with symbolic links resolved (on
// Windows in the user's form, never the \\?\ long-path form).
// Throws IoError when the system cannot tell where the program is.
std::string ProgramFilePath();

// The folder part of a program file's path, ending in the path separator.
inline std::string ProgramFolderOf(std::string_view program_file) {
  return std::string(
      program_file.substr(0, program_file.size() - FileNamePart(program_file).size()));
}

// The folder of the running program file, ending in the path separator.
// Throws IoError as ProgramFilePath does.
inline std::string ProgramFolder() { return ProgramFolderOf(ProgramFilePath()); }

}  // namespace korvane
