// The Windows shell: the document's default action through ShellExecuteW.
#include <memory>
#include <string>

#include "platform/shell.h"
#include "platform/win32_support.h"

namespace korvane {
namespace {

class Win32Shell final : public Shell {
 public:
  void OpenDocument(const std::string& path) override {
    // The default verb, no parameters, no working folder, shown restored. The
    // result is not examined: a missing viewer or file is nothing to report.
    ::ShellExecuteW(::GetActiveWindow(), nullptr, Widen(path).c_str(), nullptr, nullptr,
                    SW_RESTORE);
  }
};

}  // namespace

std::unique_ptr<Shell> CreateNativeShell() { return std::make_unique<Win32Shell>(); }

}  // namespace korvane
