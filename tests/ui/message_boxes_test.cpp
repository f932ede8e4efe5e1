// The texts of the message boxes and the box kinds.
#include "ui/message_boxes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/io_error.h"
#include "tests/ui/fake_windowing.h"

namespace korvane::ui {
namespace {

using ::korvane::testing::FakeWindowing;

// The folder goes first, then the cut at the first dot: searching the whole of "/a.b/my.prog.exe"
// for a dot would stop inside the folder name, while the bare name gives "my". The first character
// keeps the case it has, so "zUPPER" becomes "zupper" and not "Zupper". Lower case works on whole
// UTF-8 characters, not bytes, and a name that starts with a dot leaves an empty title.
TEST(ApplicationTitleTest, NameWithoutFolderCutAtFirstDotRestInLowerCase) {
  const struct {
    std::string path;
    std::string title;
  } cases[] = {
      {"/opt/korvane/korvane", "korvane"},
      {"/opt/korvane/KORVANE.BIN", "Korvane"},
      {"Korvane", "Korvane"},
      {"/a.b/my.prog.exe", "my"},
      {"/bin/.hidden", ""},
      {"/bin/zUPPER", "zupper"},
      {"/bin/\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\xA9"},  // ÉTÉ: Été
      {"/opt/K\xC3\x96RVANE.exe", "K\xC3\xB6rvane"},    // KÖRVANE: Körvane
      {"/bin/\xC3\xA9T\xC3\x89", "\xC3\xA9t\xC3\xA9"},  // éTÉ: the first stays small
      {"/bin/\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x91", "\xCE\xA3\xCE\xBF\xCF\x86\xCE\xB1"},  // ΣΟΦΑ: Σοφα
      {"/bin/\xD0\x81\xD0\x96\xD0\x98\xD0\x9A", "\xD0\x81\xD0\xB6\xD0\xB8\xD0\xBA"},  // ЁЖИК: Ёжик
      {"/bin/A\xFF"
       "B",
       "A\xFF"
       "b"},  // a byte that is no character stays
  };
  for (const auto& c : cases) EXPECT_EQ(ApplicationTitle(c.path), c.title) << c.path;
}

// The last byte decides: a full stop is added only when it is greater than '.' (0x2E), so '/'
// (0x2F) gets one and '-' (0x2D) does not. The Cyrillic case ends in byte 0x88, which must be
// compared as unsigned; as a negative char it would count as below the dot.
TEST(ErrorBoxTextTest, FullStopAfterACharacterAboveTheDot) {
  const struct {
    std::string message;
    std::string text;
  } cases[] = {
      {"The specified file was not found", "The specified file was not found."},
      {"I/O error 32", "I/O error 32."},  // '2' comes after '.'
      {"Done.", "Done."},
      {"Oops!", "Oops!"},        // '!' comes before '.'
      {"(failed)", "(failed)"},  // ')' too
      {"a-", "a-"},              // '-' is just before '.'
      {"a/", "a/."},             // '/' is just after it
      {"", ""},
      {"\xD0\xBE\xD1\x88", "\xD0\xBE\xD1\x88."},  // a Cyrillic letter is above it
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.text) << c.message;
}

TEST(Utf16LengthTest, CountsCodeUnits) {
  EXPECT_EQ(Utf16Length(""), 0u);
  EXPECT_EQ(Utf16Length("abc"), 3u);
  EXPECT_EQ(Utf16Length("\xD0\xB6\xD0\xB6"), 2u);  // two Cyrillic letters
  EXPECT_EQ(Utf16Length("\xE2\x82\xAC"), 1u);      // the euro sign
  // The literal is split because a hex escape takes in every hex digit that follows, and 'b' is
  // one. The count is 1 + 2 + 1.
  EXPECT_EQ(Utf16Length("a\xF0\x9F\x98\x80"
                        "b"),
            4u);  // an emoji is a surrogate pair
}

TEST(BoxKindsTest, CaptionsIconsAndButtons) {
  FakeWindowing win;
  // One answer is used up per box, in order, including the first box, whose answer is not checked.
  // The error box passes on Cancel although OK is its only button.
  win.box_answers = {kAnswerOk, kAnswerCancel, kAnswerOk, kAnswerCancel};
  ShowMessageBox(win, "Korvane", "m");
  EXPECT_EQ(ShowErrorMessageBox(win, "e"), kAnswerCancel);
  EXPECT_EQ(ShowConfirmationBox(win, "c"), kAnswerOk);
  // Unlike ShowErrorMessageBox, which leaves "e" as it is under the caption "Error", this takes
  // its caption from the caller and ends the text with a full stop.
  ShowErrorBox(win, "Korvane", "I/O error 112");
  // Fatal on a mismatch, since the loop below indexes four boxes.
  ASSERT_EQ(win.boxes.size(), 4u);
  const struct {
    std::string caption;
    std::string text;
    BoxIcon icon;
    BoxButtons buttons;
  } expected[] = {
      {"Korvane", "m", BoxIcon::kNone, BoxButtons::kOk},
      {"Error", "e", BoxIcon::kError, BoxButtons::kOk},
      {"Confirm", "c", BoxIcon::kInformation, BoxButtons::kOkCancel},
      {"Korvane", "I/O error 112.", BoxIcon::kError, BoxButtons::kOk},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(win.boxes[i].caption, expected[i].caption);
    EXPECT_EQ(win.boxes[i].text, expected[i].text);
    EXPECT_EQ(win.boxes[i].icon, expected[i].icon);
    EXPECT_EQ(win.boxes[i].buttons, expected[i].buttons);
  }
}

TEST(RunHandlerTest, EscapingExceptionIsReportedInTheErrorBox) {
  FakeWindowing win;
  bool after_throw = false;
  RunHandler(win, "Korvane", [&] {
    throw IoError(3);
    after_throw = true;  // NOLINT: never reached
  });
  EXPECT_FALSE(after_throw);
  ASSERT_EQ(win.boxes.size(), 1u);
  EXPECT_EQ(win.boxes[0].caption, "Korvane");
  // Holds only while the message for code 3 ends in a character above '.', as ErrorBoxText adds no
  // full stop otherwise.
  EXPECT_EQ(win.boxes[0].text, IoError::MessageFor(3) + ".");
  EXPECT_EQ(win.boxes[0].icon, BoxIcon::kError);

  RunHandler(win, "Korvane", [] { throw std::runtime_error("Cannot start: /p/FLAC/flac"); });
  EXPECT_EQ(win.boxes.back().text, "Cannot start: /p/FLAC/flac.");
  int ran = 0;
  RunHandler(win, "Korvane", [&] { ++ran; });
  EXPECT_EQ(ran, 1);
  // Still the two boxes of the two throws: a handler that returns normally shows none.
  EXPECT_EQ(win.boxes.size(), 2u);
}

}  // namespace
}  // namespace korvane::ui
