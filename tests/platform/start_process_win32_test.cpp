// Windows only: the start of a tool's process is tried again when the system
// gives up on it while setting it up (as Wine now and then does), and only
// then; each attempt gets the whole command line.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/command_line_win32.h"

namespace korvane {
namespace {

// What the fake CreateProcessW answers, one error per call (0: started),
// and the lines it was given. It writes into each line it gets, as the real
// call may.
std::vector<DWORD> answers;
std::vector<std::wstring> lines;

BOOL WINAPI FakeCreateProcess(LPCWSTR, LPWSTR line, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                              BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                              LPPROCESS_INFORMATION info) {
  lines.emplace_back(line);
  line[0] = L'\0';
  const DWORD error = lines.size() <= answers.size() ? answers[lines.size() - 1] : 0;
  if (error != 0) {
    ::SetLastError(error);
    return FALSE;
  }
  info->dwProcessId = 42;
  return TRUE;
}

struct StartCase {
  const char* name;
  std::vector<DWORD> answers;
  bool started;
  std::size_t calls;
  DWORD error;  // GetLastError() after a start that failed
};

TEST(StartProcess, OnlyASetUpThatTheSystemGaveUpOnIsTriedAgain) {
  const std::vector<StartCase> cases = {
      {"started at once", {}, true, 1, 0},
      {"given up on once", {ERROR_INTERNAL_ERROR}, true, 2, 0},
      {"given up on at every attempt",
       {ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, 0},
       false,
       kStartAttempts,
       ERROR_INTERNAL_ERROR},
      {"missing program", {ERROR_FILE_NOT_FOUND, 0}, false, 1, ERROR_FILE_NOT_FOUND},
      {"refused program", {ERROR_ACCESS_DENIED, 0}, false, 1, ERROR_ACCESS_DENIED},
      {"given up on, then missing",
       {ERROR_INTERNAL_ERROR, ERROR_PATH_NOT_FOUND, 0},
       false,
       2,
       ERROR_PATH_NOT_FOUND},
  };
  const std::string line = "\"C:\\Program Files\\Korvane\\FLAC\\flac.exe\" -d \"01 Été.flac\"";
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    answers = c.answers;
    lines.clear();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const bool started = StartProcess(line, false, 0, startup, info, &FakeCreateProcess);
    const DWORD error = ::GetLastError();
    EXPECT_EQ(started, c.started);
    if (c.started) {
      EXPECT_EQ(info.dwProcessId, 42U);
    } else {
      EXPECT_EQ(error, c.error);
    }
    ASSERT_EQ(lines.size(), c.calls);
    for (const std::wstring& given : lines) {
      EXPECT_EQ(given,
                L"\"C:\\Program Files\\Korvane\\FLAC\\flac.exe\" -d \"01 \u00c9t\u00e9.flac\"");
    }
  }
}

}  // namespace
}  // namespace korvane
