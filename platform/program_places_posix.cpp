// The facts of the place rule on POSIX systems: the user's permissions on
// the program folder, the install prefix of the build, HOME and the XDG
// variables; folders made for the user alone.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/program_places.h"

namespace korvane {
namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

PlaceFacts SystemPlaceFacts(const std::string& program_folder) {
  PlaceFacts facts;
  facts.user_folders = UserFolders::kXdg;
  facts.program_folder = program_folder;
  // Making a file in a folder takes write and search permission; a folder
  // on a read-only mount gives neither, even to root.
  facts.program_folder_writable = ::access(program_folder.c_str(), W_OK | X_OK) == 0;
  facts.installed_program_folder = KORVANE_INSTALLED_PROGRAM_FOLDER;
  facts.installed_tools_folder = KORVANE_INSTALLED_TOOLS_FOLDER;
  for (const char* name :
       {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    if (const char* value = std::getenv(name)) facts.environment[name] = value;
  }
  return facts;
}

bool MakeUserFolder(const std::string& folder) {
  if (IsFolder(folder)) return true;
  // From the top down, each level; the ones that exist refuse and are
  // passed over.
  const std::string path = folder.ends_with('/') ? folder : folder + '/';
  for (std::size_t end = path.find('/', 1); end != std::string::npos;
       end = path.find('/', end + 1)) {
    ::mkdir(path.substr(0, end).c_str(), 0700);
  }
  return IsFolder(folder);
}

}  // namespace korvane
