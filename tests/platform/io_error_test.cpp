// The input/output error: the message of every code.
#include <string>

#include <gtest/gtest.h>

#include "platform/io_error.h"

namespace korvane {
namespace {

// Each code is checked twice, through the static lookup and through a constructed error, so the
// two cannot drift apart unnoticed.
TEST(IoError, CarriesItsCodeAndTheMessageOfThatCode) {
  struct Case {
    int code;
    const char* message;
  };
  // Codes without a wording of their own expect the number in a general text: 183 gives "I/O error
  // 183", and 0 is no exception.
  const Case cases[] = {
      {2, "The specified file was not found"},
      {3, "The system cannot find the path specified"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {183, "I/O error 183"},
      {32, "I/O error 32"},
      {112, "I/O error 112"},
      {1, "I/O error 1"},
      {6, "I/O error 6"},
      {102, "I/O error 102"},
      {1117, "I/O error 1117"},
      {0, "I/O error 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(IoError::MessageFor(c.code), c.message);
    const IoError error(c.code);
    EXPECT_EQ(error.code(), c.code);
    // what() returns a C string, so the text is compared; EXPECT_EQ would compare addresses.
    EXPECT_STREQ(error.what(), c.message);
  }
}

}  // namespace
}  // namespace korvane
