// The facts of the place rule on Windows: whether a file can be made in the
// program folder, whether the installer's uninstaller is there, and the
// user's application data folders from APPDATA and LOCALAPPDATA. The tools
// sit beside the program wherever the zip was unpacked or the installer put
// it.
#include <string>

#include "platform/file_system.h"
#include "platform/program_places.h"
#include "platform/win32_support.h"

namespace korvane {
namespace {

// Whether a file can be made in `folder`. Neither the folder's read-only
// attribute (Windows ignores it for making files) nor the C runtime's access
// check tells; the folder's ACL, a read-only medium or, under Wine, the Unix
// permissions decide, so a file is made and closed, which deletes it.
bool CanMakeFileIn(const std::string& folder) {
  const UniqueHandle probe(::CreateFileW(
      WidenPath(TemporarySibling(folder + "probe")).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return probe.valid() || ::GetLastError() == ERROR_FILE_EXISTS;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WidenPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WidenPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

PlaceFacts SystemPlaceFacts(const std::string& program_folder) {
  PlaceFacts facts;
  facts.user_folders = UserFolders::kWindows;
  facts.program_folder = program_folder;
  facts.program_folder_writable = CanMakeFileIn(program_folder);
  facts.uninstaller_in_program_folder = IsFile(program_folder + kUninstallerName);
  for (const char* name : {"APPDATA", "LOCALAPPDATA"}) {
    const std::wstring wide_name = Widen(name);
    std::wstring value(MAX_PATH, L'\0');
    DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                        static_cast<DWORD>(value.size()));
    if (n >= value.size()) {  // too small: n is the size it needs
      value.resize(n);
      n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                    static_cast<DWORD>(value.size()));
    }
    if (n == 0 || n >= value.size()) continue;  // unset (or changed meanwhile)
    value.resize(n);
    facts.environment[name] = Narrow(value);
  }
  return facts;
}

bool MakeUserFolder(const std::string& folder) {
  if (IsFolder(folder)) return true;
  // From the top down, each level: the ones that exist refuse, as do a
  // drive and a share's server and share names, and are passed over.
  const std::string path = folder.ends_with('\\') ? folder : folder + '\\';
  for (std::size_t end = path.find('\\', 3); end != std::string::npos;
       end = path.find('\\', end + 1)) {
    ::CreateDirectoryW(WidenPath(path.substr(0, end)).c_str(), nullptr);
  }
  return IsFolder(folder);
}

}  // namespace korvane
