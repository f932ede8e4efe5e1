// The console's interrupt watch on both systems: every kind of interrupt is
// taken by the watch instead of ending the program, and only the first one
// reaches the program; and text for a pipe or file passes as it is.
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/console.h"

namespace korvane {
namespace {

// The interrupts of this system, sent to this program: POSIX SIGINT, SIGTERM
// and SIGHUP; Windows Ctrl+C twice on a console of its own (a program
// started without one gets none; Wine sends no Ctrl+Break to a whole console).
void SendEveryInterrupt() {
#ifdef _WIN32
  ::FreeConsole();
  ASSERT_TRUE(::AllocConsole());
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
#else
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ASSERT_EQ(::kill(::getpid(), signal), 0);
#endif
}

TEST(ConsoleTest, EveryKindOfInterruptIsTakenAndOnlyTheFirstReachesTheProgram) {
  std::atomic<int> calls{0};
  {
    const auto watch = WatchForInterrupt([&calls] { ++calls; });
    SendEveryInterrupt();
    const auto start = std::chrono::steady_clock::now();
    while (calls == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Time for the later ones to arrive, had they been passed on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Still running: none of them ended the program.
  EXPECT_EQ(calls, 1);
}

TEST(ConsoleTest, TextForAFileIsWrittenAsItsUtf8Bytes) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Cyrillic, a check mark and a byte that is no UTF-8: unchanged, whatever
  // the code page.
  const std::string text = "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE \xE2\x9C\x93 \xFF end";
  WriteText(file, text);
  std::rewind(file);
  std::string back(64, '\0');
  back.resize(std::fread(back.data(), 1, back.size(), file));
  std::fclose(file);
  EXPECT_EQ(back, text);
}

}  // namespace
}  // namespace korvane
