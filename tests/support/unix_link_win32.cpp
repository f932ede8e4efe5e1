// Unix links under Wine: the build machine's ln, started as Wine starts a
// Unix program (it gives no process handle to wait on, so the link is waited
// for), with the paths that kernel32's wine_get_unix_file_name gives.
#include <chrono>
#include <string>
#include <thread>

#include "platform/path.h"
#include "platform/win32_support.h"
#include "tests/support/unix_link.h"

namespace korvane::testing {
namespace {

// The Unix path of the Windows `path`, empty when this is no Wine.
std::string UnixPath(const std::string& path) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (to_unix == nullptr) return {};
  char* unix_path = to_unix(WidenPath(path).c_str());
  if (unix_path == nullptr) return {};
  std::string result(unix_path);
  ::HeapFree(::GetProcessHeap(), 0, unix_path);
  return result;
}

}  // namespace

bool MakeUnixLink(const std::string& link, const std::string& target) {
  // The link is not there yet: its folder's Unix path and its name.
  const std::string folder = UnixPath(std::string(FolderPart(link)));
  const std::string unix_target = UnixPath(target);
  if (folder.empty() || unix_target.empty()) return false;
  const std::string unix_link =
      folder + (folder.back() == '/' ? "" : "/") + link.substr(FolderPart(link).size());
  std::wstring command =
      L"Z:\\bin\\ln -s \"" + Widen(unix_target) + L"\" \"" + Widen(unix_link) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &process) == 0) {
    return false;
  }
  const UniqueHandle owned_process(process.hProcess);
  const UniqueHandle owned_thread(process.hThread);
  // Seen through Wine once it stands, as the folder is listed afresh.
  for (int tries = 0; tries < 200; ++tries) {
    WIN32_FIND_DATAW data{};
    const UniqueFindHandle find(::FindFirstFileExW(WidenPath(link).c_str(), FindExInfoBasic, &data,
                                                   FindExSearchNameMatch, nullptr, 0));
    if (find.valid()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace korvane::testing
