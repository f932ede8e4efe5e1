// The Windows part of the stand-in tool: its own command line as the system
// passed it, copies of the test binary as tools, and the process and thread
// numbers that tell whether anybody still holds a finished tool.
#include <windows.h>

// After windows.h, which they need.
#include <shellapi.h>
#include <tlhelp32.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/win32_support.h"
#include "tests/support/stand_in_tool.h"

namespace korvane::testing {
namespace {

// Gives the test binary that doubles as a tool the Windows calls for recording its own start,
// handling files and environment, ending itself, and checking what is left of a finished process.
// Text is UTF-8 outside and UTF-16 at the system calls, with Wide and Utf8 between them.
// InheritableProbe opens an inheritable handle and publishes its value and path in two environment
// variables, which ProbeInherited reads in the started process. That check has to come first in
// ReadOwnStart, since a newly opened handle could take the same value. The ids text is
// "process:thread": AwaitEnd uses the first number, NothingLeftOf the second.
constexpr const wchar_t* kHandleVar = L"KORVANE_STAND_IN_HANDLE";
constexpr const wchar_t* kHandleFileVar = L"KORVANE_STAND_IN_HANDLE_FILE";

// The first call only measures, the second fills. The explicit length means no terminator is
// counted, and the empty case returns early because the system call rejects a length of 0.
std::wstring Wide(std::string_view s) {
  if (s.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Utf8(std::wstring_view w) {
  if (w.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
  return s;
}

std::wstring WideEnv(const wchar_t* name, bool& found) {
  // The measuring call counts the terminator and the filling call does not: "ab" gives 3, then 2,
  // and the resize drops the extra place. A variable set to nothing still measures 1, so it counts
  // as found.
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  found = size > 0;
  if (!found) return {};
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

// Whether the probe's handle value names, in this process, the probe's file.
std::string ProbeInherited() {
  bool found = false;
  const std::wstring value = WideEnv(kHandleVar, found);
  // This result alone decides whether there is a probe; the probe's constructor sets the two
  // variables together.
  const std::wstring file = WideEnv(kHandleFileVar, found);
  if (!found) return "<no probe>";
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle value passed as text
  const auto handle = reinterpret_cast<HANDLE>(
      static_cast<std::intptr_t>(std::wcstoll(value.c_str(), nullptr, 10)));
  BY_HANDLE_FILE_INFORMATION got{};
  // A value that names no file handle here was not inherited. One that does may still be an
  // unrelated handle with the same number, so the file behind it is compared below.
  if (!::GetFileInformationByHandle(handle, &got)) return "no";
  // Access 0 is enough to ask for the file's identity, and sharing everything avoids a clash with
  // the probe's own open handle.
  HANDLE own =
      ::CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION want{};
  const bool ok = own != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(own, &want);
  if (own != INVALID_HANDLE_VALUE) ::CloseHandle(own);
  // Volume serial number and file index together identify a file, however its path is spelled.
  return ok && got.dwVolumeSerialNumber == want.dwVolumeSerialNumber &&
                 got.nFileIndexHigh == want.nFileIndexHigh &&
                 got.nFileIndexLow == want.nFileIndexLow
             ? "yes"
             : "no";
}

// "null" for a standard handle that is the null device (a character device
// that is no console), "none" for no handle, "other" for anything else.
std::string StandardStreams() {
  std::string text;
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE handle = ::GetStdHandle(which);
    DWORD mode = 0;
    if (!text.empty()) text += ' ';
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
      text += "none";
    } else if (::GetFileType(handle) == FILE_TYPE_CHAR && !::GetConsoleMode(handle, &mode)) {
      text += "null";
    } else {
      text += "other";
    }
  }
  return text;
}

}  // namespace

namespace stand_in_detail {

OwnStart ReadOwnStart() {
  OwnStart start;
  start.inherited = ProbeInherited();  // before this code opens any handle
  const wchar_t* line = ::GetCommandLineW();
  start.command_line = Utf8(line);
  int count = 0;
  // The array and its strings are one block, which a single LocalFree releases. On failure argv
  // stays empty while command_line still holds the raw text.
  if (LPWSTR* args = ::CommandLineToArgvW(line, &count)) {
    for (int i = 0; i < count; ++i) start.argv.push_back(Utf8(args[i]));
    ::LocalFree(static_cast<HLOCAL>(args));
  }
  wchar_t cwd[MAX_PATH] = L"";
  const DWORD n = ::GetCurrentDirectoryW(MAX_PATH, cwd);
  // For a folder too long for the buffer, the call returns the size it needs, not the characters
  // written. Using that as a length would read past cwd, so the result is then empty.
  start.cwd = Utf8(std::wstring_view(cwd, n < MAX_PATH ? n : 0));
  start.title = OwnStartupTitle();
  STARTUPINFOW info{};
  info.cb = sizeof info;
  ::GetStartupInfoW(&info);
  // wShowWindow has a meaning only when its flag is set; "-" tells "not asked for" from the value
  // 0.
  start.show = (info.dwFlags & STARTF_USESHOWWINDOW) != 0 ? std::to_string(info.wShowWindow) : "-";
  start.ids =
      std::to_string(::GetCurrentProcessId()) + ":" + std::to_string(::GetCurrentThreadId());
  start.streams = StandardStreams();
  return start;
}

std::string GetEnv(const std::string& name, bool& found) {
  return Utf8(WideEnv(Wide(name).c_str(), found));
}

void SetEnv(const std::string& name, const std::string& value) {
  ::SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
}

void UnsetEnv(const std::string& name) { ::SetEnvironmentVariableW(Wide(name).c_str(), nullptr); }

std::string ToolName(const std::string& argv0) {
  std::string name = argv0.substr(argv0.find_last_of("\\/") + 1);
  // Only the lower-cased copy is compared, so the name keeps its own case: "C:\t\Tool.EXE" gives
  // "Tool". A name that is nothing but ".exe" stays as it is.
  if (name.size() > 4) {
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".exe") name.resize(name.size() - 4);
  }
  return name;
}

namespace {

// Writes `text` to `path` opened with `access`, `share` and `disposition`.
bool WriteOpened(const std::string& path, const std::string& text, DWORD access, DWORD share,
                 DWORD disposition) {
  HANDLE file = ::CreateFileW(Wide(path).c_str(), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A write that stores only part of the text counts as a failure.
  const bool ok =
      ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size();
  ::CloseHandle(file);
  return ok;
}

}  // namespace

bool AppendToFile(const std::string& path, const std::string& text) {
  // With FILE_APPEND_DATA and no general write access, the system puts each write at the end of
  // the file. Sharing for writing lets several processes keep the same file open.
  return WriteOpened(path, text, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
}

bool PathExists(const std::string& path) {
  return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
  // CREATE_ALWAYS empties an existing file, so nothing of a longer old text remains.
  return WriteOpened(path, text, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
}

std::string ReadWholeFile(const std::string& path) {
  HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  // The end of a file is a successful read of 0 bytes. A read that fails ends the loop as well,
  // and what came before it is returned.
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  ::CloseHandle(file);
  return text;
}

void StartHelper() {
  // CreateProcessW may write into the command line, so it needs a buffer of its own and not a
  // literal.
  std::wstring line = L"helper";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The program path is passed apart from the command line, so the binary runs while its argv[0]
  // is "helper". FALSE keeps handles from being inherited, and closing the two returned handles
  // does not end the helper.
  if (::CreateProcessW(Wide(TestBinaryPath()).c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                       nullptr, nullptr, &startup, &info)) {
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
  }
}

// TerminateProcess ends the process without the notices to loaded libraries that ExitProcess
// sends; the second call matters only if the first fails.
void Kill() {
  ::TerminateProcess(::GetCurrentProcess(), 1);
  ::ExitProcess(1);
}

void RaiseSignal(int /*signal*/) { ExitNow(126); }  // no signals here: a misused word shows

void ExitNow(int status) { ::ExitProcess(static_cast<UINT>(status)); }

}  // namespace stand_in_detail

void StandIn::Install(const std::string& path) {
  // The char8_t string makes the path decode as UTF-8; a plain std::string would be read in the
  // system's code page.
  const std::filesystem::path p(std::u8string(path.begin(), path.end()));
  std::filesystem::create_directories(p.parent_path());
  // A copy, not a hard link: a test may delete the tool, and the system
  // refuses to delete a file that is the image of a running program.
  if (!::CopyFileW(Wide(TestBinaryPath()).c_str(), p.c_str(), FALSE)) {
    throw std::filesystem::filesystem_error(
        "cannot install the stand-in", p,
        std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
  }
}

std::string TestBinaryPath() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A path that does not fit returns the full buffer size, so only a smaller n is a complete
    // answer. The buffer grows from 260 to 520, 1040 and so on until it fits.
    if (n < path.size()) {
      path.resize(n);
      return Utf8(path);
    }
    path.resize(path.size() * 2);
  }
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder) {
  wchar_t old[MAX_PATH] = L"";
  const DWORD n = ::GetCurrentDirectoryW(MAX_PATH, old);
  old_ = Utf8(std::wstring_view(old, n < MAX_PATH ? n : 0));
  // When this throws, the folder is unchanged and the destructor does not run, so there is nothing
  // to put back.
  if (!::SetCurrentDirectoryW(Wide(folder).c_str())) {
    throw std::runtime_error("cannot change to " + folder);
  }
}

ScopedCurrentFolder::~ScopedCurrentFolder() { ::SetCurrentDirectoryW(Wide(old_).c_str()); }

namespace {
// In HKEY_CLASSES_ROOT itself: Wine's shell reads only that view, not the
// user's Software\Classes. One document class per extension, so that tests
// running at the same time in one prefix keep apart.
std::wstring DocumentClass(const std::string& extension) {
  return L"Korvane.TestDocument" + Wide(extension);
}

// Writes the unnamed value of a key under HKEY_CLASSES_ROOT, creating the key when needed. The
// size is in bytes and includes the terminator, so "ab" takes 6.
void SetDefaultValue(const std::wstring& key, const std::wstring& value) {
  HKEY handle = nullptr;
  if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot write the file association");
  }
  ::RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(handle);
}
}  // namespace

ScopedDefaultViewer::ScopedDefaultViewer(const std::string& viewer, const std::string& extension)
    : extension_(extension) {
  // The association has two steps: the extension's key names a document class, and the class holds
  // the command. The extension needs its leading dot, because it is used as the key name
  // unchanged.
  SetDefaultValue(Wide(extension), DocumentClass(extension));
  // The quotes keep a viewer path or a document path with spaces in one argument; the shell
  // replaces %1 with the document.
  SetDefaultValue(DocumentClass(extension) + L"\\shell\\open\\command",
                  L"\"" + Wide(viewer) + L"\" \"%1\"");
}

// Both keys go with everything below them, so use an extension that has no association of its own.
ScopedDefaultViewer::~ScopedDefaultViewer() {
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, Wide(extension_).c_str());
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, DocumentClass(extension_).c_str());
}

std::string OwnStartupTitle() {
  STARTUPINFOW info{};
  info.cb = sizeof info;
  ::GetStartupInfoW(&info);
  return info.lpTitle == nullptr ? "<none>" : Utf8(info.lpTitle);
}

IntervalSignals::IntervalSignals(int /*ms*/) {
  // A test that needs interrupted waits has to leave Windows out, or it stops here.
  throw std::logic_error("Windows has no signals that interrupt a wait");
}

IntervalSignals::~IntervalSignals() = default;

namespace {

// When `process` was created, as a FILETIME's 100 ns count; 0 when unknown.
std::uint64_t CreationTime(HANDLE process) {
  FILETIME created{};
  FILETIME unused[3]{};
  if (!::GetProcessTimes(process, &created, &unused[0], &unused[1], &unused[2])) return 0;
  // The high half counts units of 2^32: high 1 and low 5 give 4294967301. Joined like this, two
  // times compare as plain numbers.
  return (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

}  // namespace

bool NoChildLeft() {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // Without a snapshot nothing is known about children, so the answer is not "none".
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  const std::uint64_t own_start = CreationTime(::GetCurrentProcess());
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  bool none = true;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != ::GetCurrentProcessId()) continue;
    // A parent's id is never updated: a process that an ended program with
    // this process's id started, before this process was, names it too.
    const UniqueHandle child(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    if (!child.valid()) continue;  // ended since the snapshot
    DWORD code = 0;
    // An ended process can still be opened while somebody holds a handle to it, so its exit code
    // decides whether it still runs.
    if (::GetExitCodeProcess(child.get(), &code) && code != STILL_ACTIVE) continue;
    // A real child cannot be older than its parent. With this process created at 500, an entry
    // from 300 belongs to an earlier owner of the id, and one from 700 is a child.
    if (CreationTime(child.get()) >= own_start) none = false;
  }
  ::CloseHandle(snapshot);
  return none;
}

bool NothingLeftOf(const StandInCall& call) {
  const std::size_t colon = call.ids.find(':');
  // "812:944" gives thread 944.
  const auto tid = static_cast<DWORD>(std::stoul(call.ids.substr(colon + 1)));
  // An ended thread can be opened only while a handle of it is still open
  // somewhere (here: in the runner).
  HANDLE thread = ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, tid);
  if (thread == nullptr) return true;
  ::CloseHandle(thread);
  return false;
}

bool AwaitEnd(const StandInCall& call) {
  const auto pid = static_cast<DWORD>(std::stoul(call.ids.substr(0, call.ids.find(':'))));
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;
  // Waits at most ten seconds; a process still running then gives false.
  const bool ended = ::WaitForSingleObject(process, 10'000) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

namespace {
// SystemExtendedHandleInformation: one entry per open handle in the system.
struct HandleEntry {
  // Order and widths must match what the system writes, because OpenHandleCount reads its buffer
  // directly through these types.
  PVOID object;
  ULONG_PTR process_id;
  ULONG_PTR handle;
  ACCESS_MASK access;
  USHORT creator_back_trace;
  USHORT object_type;
  ULONG attributes;
  ULONG reserved;
};
struct HandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  // Declared with one element, but the buffer holds `count` of them in a row.
  HandleEntry entries[1];
};
using QuerySystemInformation = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kSystemExtendedHandleInformation = 64;
// The status for a buffer that is too small; any other nonzero status ends the query with an
// exception.
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
}  // namespace

int OpenHandleCount() {
  // GetProcessHandleCount answers 0 under Wine; the system's table does not.
  const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) throw std::runtime_error("no NtQuerySystemInformation");
  std::vector<char> buffer(1 << 20);
  ULONG length = 0;
  LONG status = 0;
  // The size needed is not known beforehand and changes as processes open handles, so the buffer
  // doubles from 1 MiB until the table fits.
  while ((status = query(kSystemExtendedHandleInformation, buffer.data(),
                         static_cast<ULONG>(buffer.size()), &length)) == kInfoLengthMismatch) {
    buffer.resize(buffer.size() * 2);
  }
  if (status != 0) throw std::runtime_error("cannot list the open handles");
  const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
  int count = 0;
  for (ULONG_PTR i = 0; i < table->count; ++i) {
    // The table covers the whole system and every kind of handle, not just files, so only this
    // process's entries count.
    if (table->entries[i].process_id == ::GetCurrentProcessId()) ++count;
  }
  return count;
}

InheritableProbe::InheritableProbe(const std::string& path) {
  // TRUE makes the handle inheritable. An inherited handle has the same value in the child, which
  // is why passing the number as text is enough.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open the probe " + path);
  handle_ = reinterpret_cast<std::intptr_t>(file);
  ::SetEnvironmentVariableW(kHandleVar, std::to_wstring(handle_).c_str());
  ::SetEnvironmentVariableW(kHandleFileVar, Wide(path).c_str());
}

// Clearing both variables makes processes started later report "<no probe>" and not look for a
// handle that is closed.
InheritableProbe::~InheritableProbe() {
  ::SetEnvironmentVariableW(kHandleVar, nullptr);
  ::SetEnvironmentVariableW(kHandleFileVar, nullptr);
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  ::CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle_)));
}

}  // namespace korvane::testing
