// Windows: which file system holds a folder, by the name that the folder's
// volume gives for its file system.
#include <string>

#include "platform/volume.h"
#include "platform/win32_support.h"

namespace korvane {

bool IsOnFatFileSystem(const std::string& folder) {
  const std::wstring wide = WidenPath(folder);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  std::wstring root(wide.size() + 2, L'\0');
  if (::GetVolumePathNameW(wide.c_str(), root.data(), static_cast<DWORD>(root.size())) == 0) {
    return false;
  }
  root.resize(root.find(L'\0'));
  std::wstring name(MAX_PATH + 1, L'\0');
  if (::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, name.data(),
                              static_cast<DWORD>(name.size())) == 0) {
    return false;
  }
  name.resize(name.find(L'\0'));
  return IsFatFileSystemName(Narrow(name));
}

}  // namespace korvane
