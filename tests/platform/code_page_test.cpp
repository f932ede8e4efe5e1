// Texts in the system's code page: the bytes each system gives a text and
// the text it reads from bytes (UTF-8 unchanged on POSIX systems; the ANSI
// code page on Windows, run under 1252 and 1251).
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "tests/support/system.h"

namespace korvane {
namespace {

using testing::kWindows;

// The code page of a Windows test run: 1252 unless the test is registered
// for another one (see CMakeLists.txt).
int WindowsCodePage() {
  const char* page = std::getenv("KORVANE_TEST_CODE_PAGE");
  return page == nullptr ? 1252 : std::atoi(page);
}

std::size_t Column() {
  const int page = WindowsCodePage();
  EXPECT_TRUE(!kWindows || page == 1252 || page == 1251) << page;
  return !kWindows ? 0 : page == 1252 ? 1 : 2;
}

// Each column is one system: POSIX, Windows with code page 1252, 1251.
TEST(CodePageTest, TextsBecomeTheSystemsBytesAndBack) {
  struct Case {
    std::string text;
    std::array<std::string, 3> bytes;
  };
  const Case cases[] = {
      {"", {"", "", ""}},
      {"plain ASCII\r\n", {"plain ASCII\r\n", "plain ASCII\r\n", "plain ASCII\r\n"}},
      {"Ærø", {"Ærø", "\xC6r\xF8", "?r?"}},
      {"Привет", {"Привет", "??????", "\xCF\xF0\xE8\xE2\xE5\xF2"}},
      // No look-alike letter for what the code page lacks (ā is no a).
      {"€ ♪ ā", {"€ ♪ ā", "\x80 ? ?", "\x88 ? ?"}},
      // What is no UTF-8 stays on POSIX and is no character on Windows.
      {"\xFF", {"\xFF", "?", "?"}},
  };
  const std::size_t column = Column();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string& bytes = c.bytes[column];
    EXPECT_EQ(ToSystemCodePage(c.text), bytes);
    if (bytes.find('?') == std::string::npos) {
      EXPECT_EQ(FromSystemCodePage(bytes), c.text);
    }
  }
  // Bytes that mean different characters in each code page.
  struct Read {
    std::string bytes;
    std::array<std::string, 3> text;
  };
  const Read reads[] = {
      {"\x80", {"\x80", "€", "Ђ"}},
      {"\xC6\xE0", {"\xC6\xE0", "Æà", "Жа"}},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(r.text[1]);
    EXPECT_EQ(FromSystemCodePage(r.bytes), r.text[column]);
  }
}

}  // namespace
}  // namespace korvane
