// Korvane.exe itself, started as a user starts it: its resources, its first
// start without settings, the corrupt settings file answered both ways, the
// close box and the end of the Windows session. The program runs as a
// process of its own on the tests' desktop; this test program watches its
// windows and its settings file from outside.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/win32_support.h"
#include "tests/support/temp_tree.h"
#include "tests/ui/win32/win32_test_support.h"

namespace korvane {
namespace {

using ::korvane::testing::ChildrenOf;
using ::korvane::testing::ClassOf;
using ::korvane::testing::Eventually;
using ::korvane::testing::PressKey;
using ::korvane::testing::ReadFile;
using ::korvane::testing::TempTree;
using ::korvane::testing::TextOf;
using ::korvane::testing::WriteFile;

const std::string kHeader = "[Velmor's Korvane Synchronizer]";

// The built program, named by the build in the form of the system that
// builds it (a Linux path, reached under Wine through drive Z:).
std::string BuiltProgram() {
  std::string path = KORVANE_EXE_PATH;
  if (!path.empty() && path.front() == '/') {
    for (char& c : path) c = c == '/' ? '\\' : c;
    path = "Z:" + path;
  }
  return path;
}

// The top-level windows of one process that show.
std::vector<HWND> WindowsOf(DWORD process) {
  struct Search {
    DWORD process;
    std::vector<HWND> found;
  } search{process, {}};
  EnumWindows(
      [](HWND w, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == s.process && IsWindowVisible(w) != FALSE) s.found.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A copy of Korvane.exe in a program folder of its own, started.
class Program {
 public:
  explicit Program(const TempTree& tree) : folder_(tree.Path("Korvane Prog\\")) {
    tree.Folder("Korvane Prog");
    EXPECT_NE(
        CopyFileW(Widen(BuiltProgram()).c_str(), Widen(folder_ + "Korvane.exe").c_str(), FALSE),
        FALSE)
        << BuiltProgram();
  }
  ~Program() {
    if (process_.valid()) {
      TerminateProcess(process_.get(), 1);
      WaitForSingleObject(process_.get(), 10000);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  const std::string& folder() const { return folder_; }
  std::string Settings() const { return ReadFile(folder_ + "setup.ini"); }

  void Start() {
    std::wstring command = L"\"" + Widen(folder_ + "Korvane.exe") + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_NE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             Widen(folder_).c_str(), &startup, &info),
              FALSE);
    CloseHandle(info.hThread);
    process_ = UniqueHandle(info.hProcess);
    id_ = info.dwProcessId;
  }
  // The program's window with `caption` once it shows.
  HWND WaitForWindow(const std::string& caption, const std::wstring& window_class) const {
    HWND found = nullptr;
    Eventually(
        [&] {
          for (HWND w : WindowsOf(id_)) {
            if (TextOf(w) == caption && ClassOf(w) == window_class) found = w;
          }
          return found != nullptr;
        },
        std::chrono::seconds(30));
    return found;
  }
  // The exit code once the program has ended, or -1 when it runs on.
  long WaitForEnd() {
    if (WaitForSingleObject(process_.get(), 30000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    process_ = UniqueHandle();
    return static_cast<long>(code);
  }

 private:
  std::string folder_;
  UniqueHandle process_;
  DWORD id_ = 0;
};

const wchar_t kMainClass[] = L"Korvane.MainForm";
const wchar_t kDialogClass[] = L"#32770";

TEST(KorvaneExeTest, DeclaresCommonControls6AsInvokerAndItsVersion) {
  const HMODULE module =
      LoadLibraryExW(Widen(BuiltProgram()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(module, found))),
                             SizeofResource(module, found));
  FreeLibrary(module);
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find("<dpiAware"), std::string::npos);
  // The same manifest, linked into this test program, brings the common
  // controls of version 6 from the side-by-side store.
  wchar_t loaded[MAX_PATH] = {};
  GetModuleFileNameW(GetModuleHandleW(L"comctl32.dll"), loaded, MAX_PATH);
  std::string controls = Narrow(loaded);
  for (char& ch : controls) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_NE(controls.find("common-controls"), std::string::npos) << controls;

  const std::wstring file = Widen(BuiltProgram());
  DWORD ignored = 0;
  std::vector<char> info(GetFileVersionInfoSizeW(file.c_str(), &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_NE(GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(info.size()), info.data()),
            FALSE);
  wchar_t* text = nullptr;
  UINT length = 0;
  ASSERT_NE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                           reinterpret_cast<void**>(&text), &length),
            FALSE);
  EXPECT_EQ(std::wstring(text), L"Korvane");
  ASSERT_NE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                           reinterpret_cast<void**>(&text), &length),
            FALSE);
  EXPECT_EQ(Narrow(text), KORVANE_VERSION);
}

TEST(KorvaneExeTest, FirstStartReportsTheMissingSettingsBeforeTheWindowAndSavesAtClose) {
  TempTree tree;
  Program program(tree);
  program.Start();
  HWND box = program.WaitForWindow("Korvane", kDialogClass);
  ASSERT_NE(box, nullptr);
  std::vector<std::string> texts;
  for (HWND s : ChildrenOf(box, L"Static")) texts.push_back(TextOf(s));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "The specified file was not found."),
            texts.end());
  PressKey(GetWindowThreadProcessId(box, nullptr), VK_RETURN);
  HWND main = program.WaitForWindow("Korvane", kMainClass);
  ASSERT_NE(main, nullptr);
  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(program.WaitForEnd(), 0);
  EXPECT_EQ(program.Settings(), kHeader + "\r\nInDir=\r\nOutDir=\r\n");
}

TEST(KorvaneExeTest, CorruptSettingsEndTheProgramWithoutRewritingThem) {
  const struct {
    UINT key;
    const char* act;
  } cases[] = {{VK_RETURN, "OK: the window shows a moment"}, {VK_ESCAPE, "Esc: it ends at once"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.act);
    TempTree tree;
    Program program(tree);
    WriteFile(program.folder() + "setup.ini", "[Wrong header]\r\n");
    program.Start();
    HWND box = program.WaitForWindow("Error", kDialogClass);
    ASSERT_NE(box, nullptr);
    PressKey(GetWindowThreadProcessId(box, nullptr), c.key);
    EXPECT_EQ(program.WaitForEnd(), 0);
    EXPECT_EQ(program.Settings(), "[Wrong header]\r\n");
  }
}

// Settings written with LF alone: the program reads them, and writing them
// would give CR LF.
const char kLfSettings[] = "[Velmor's Korvane Synchronizer]\nInDir=C:\\\nOutDir=C:\\\n";

TEST(KorvaneExeTest, TheCloseBoxSavesTheSettings) {
  TempTree tree;
  Program program(tree);
  WriteFile(program.folder() + "setup.ini", kLfSettings);
  program.Start();
  HWND main = program.WaitForWindow("Korvane", kMainClass);
  ASSERT_NE(main, nullptr);
  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(program.WaitForEnd(), 0);
  EXPECT_EQ(program.Settings(), kHeader + "\r\nInDir=C:\\\r\nOutDir=C:\\\r\n");
}

TEST(KorvaneExeTest, TheEndOfTheSessionEndsItWithoutSavingTheSettings) {
  TempTree tree;
  Program program(tree);
  WriteFile(program.folder() + "setup.ini", kLfSettings);
  program.Start();
  ASSERT_NE(program.WaitForWindow("Korvane", kMainClass), nullptr);
  // Wine's way to end the session: every window is asked whether the session
  // may end, then told that it ends.
  std::wstring command = L"wineboot.exe --end-session";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_NE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &info),
            FALSE);
  CloseHandle(info.hThread);
  const UniqueHandle wineboot(info.hProcess);
  EXPECT_EQ(WaitForSingleObject(wineboot.get(), 60000), WAIT_OBJECT_0);
  EXPECT_NE(program.WaitForEnd(), -1);
  EXPECT_EQ(program.Settings(), kLfSettings);
}

}  // namespace
}  // namespace korvane
