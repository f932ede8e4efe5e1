// Where the program's own files go: the folder of the tools it runs and the
// folders of setup.ini, logfile.txt and Temp.wav. One portable rule decides
// from facts that each system's body gathers, so the rule is tested with
// facts of any system on any system.
#pragma once

#include <map>
#include <string>

namespace korvane {

// Each folder ends in the path separator.
struct ProgramPlaces {
  std::string tools;     // the tool subfolders (FLAC, OGG, APE, Lame) sit below it
  std::string settings;  // setup.ini
  std::string log;       // logfile.txt, the run log
  std::string temp_wav;  // Temp.wav, the decoders' WAV file

  // Every file in `folder`: the places of a program folder the program can
  // write (a build folder, an unpacked zip).
  static ProgramPlaces AllIn(const std::string& folder);

  friend bool operator==(const ProgramPlaces&, const ProgramPlaces&) = default;
};

// The user's folders of a system: the XDG base directories of Linux, or
// Windows' application data folders.
enum class UserFolders { kXdg, kWindows };

// What the rule decides from.
struct PlaceFacts {
  UserFolders user_folders = UserFolders::kXdg;
  std::string program_folder;  // the running program's folder, ending in the separator
  bool program_folder_writable = true;
  // Fixed at build time from the install prefix: where an installed copy's
  // programs sit and where its tools are installed, each ending in the
  // separator; both empty for a build that has no such prefix (Windows).
  std::string installed_program_folder;
  std::string installed_tools_folder;
  // Windows: the installer's uninstaller (kUninstallerName) sits in the
  // program folder, so the setup program put the copy there.
  bool uninstaller_in_program_folder = false;
  // The variables of the environment that the rule reads (HOME and XDG_*,
  // or APPDATA and LOCALAPPDATA); one that is missing here is not set.
  std::map<std::string, std::string> environment;
};

// The name of the uninstaller that the Windows installer puts beside
// Korvane.exe.
inline constexpr char kUninstallerName[] = "Uninstall.exe";

// The rule:
// - A copy installed below the prefix (its program folder is
//   `installed_program_folder`) finds its tools in `installed_tools_folder`;
//   any other copy below its own program folder.
// - A program folder that the program can write keeps setup.ini,
//   logfile.txt and Temp.wav, unless it is an installed copy's: that folder
//   is the system's or the installer's (as root the program could write
//   /usr/bin; the per-user Windows install can write its own folder, which
//   an upgrade replaces and an uninstall removes), and an installed copy
//   always uses the user's folders. With kWindows, a copy is installed when
//   the uninstaller is in its folder, or when that folder is one directly
//   below a folder named "Programs" (in any case of ASCII letters), as
//   %LOCALAPPDATA%\Programs\Korvane\ is.
// - Otherwise, with kXdg: setup.ini in $XDG_CONFIG_HOME/korvane/ (default
//   $HOME/.config), logfile.txt in $XDG_STATE_HOME/korvane/ (default
//   $HOME/.local/state), Temp.wav in $XDG_RUNTIME_DIR/korvane/, else in
//   $XDG_CACHE_HOME/korvane/ (default $HOME/.cache). A variable that is
//   empty or holds a relative path is taken as unset, as the XDG base
//   directory rules say. With kWindows: setup.ini in %APPDATA%\Korvane\,
//   logfile.txt and Temp.wav in %LOCALAPPDATA%\Korvane\; a value that is
//   not an absolute path (a drive's or a share's) is taken as unset.
// - A file whose user folder cannot be told (HOME unset as well, APPDATA
//   unset) stays in the program folder, where writing it fails as it would
//   without this rule.
ProgramPlaces DecidePlaces(const PlaceFacts& facts);

// This system's facts for the running program's folder `program_folder`
// (ending in the separator): whether the program can write it (POSIX: the
// user may create files in it; Windows: a file can be made there, which the
// folder's ACL, a read-only medium or Wine's Unix permissions can refuse),
// the build's installed folders, whether the uninstaller is there (Windows
// only; a folder that cannot be read counts as without it) and the
// variables the rule reads.
PlaceFacts SystemPlaceFacts(const std::string& program_folder);

// DecidePlaces over this system's facts. Makes no folder.
ProgramPlaces FindProgramPlaces(const std::string& program_folder);

// Makes `folder` (ending in the separator or not) and each folder above it
// that is missing, as the running user; on POSIX systems only that user may
// enter the folders it makes, as the XDG rules ask. False when a folder
// cannot be made; nothing is reported, and the file that is then written in
// it reports its own failure. True at once for an existing folder.
bool MakeUserFolder(const std::string& folder);

}  // namespace korvane
