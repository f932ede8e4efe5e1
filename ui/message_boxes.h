// The program's kinds of message box, the error box that reports an exception
// escaping a window handler, and the texts they are built from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ui/windowing.h"

namespace korvane::ui {

// The program file's name without its folder, cut at its first ".", with
// every character after the first in lower case ("/opt/korvane" gives
// "korvane", "/opt/KÖRVANE.bin" gives "Körvane"), by the simple lower-case
// mapping of Unicode.
std::string ApplicationTitle(std::string_view program_file_path);

// The error box's text for an exception's message: the message, followed by
// "." when its last character comes after "." in character-code order (an
// empty message stays empty).
std::string ErrorBoxText(std::string_view message);

// The length of a UTF-8 text counted in UTF-16 code units, the unit in which
// field lengths are measured: a character beyond U+FFFF counts twice.
std::size_t Utf16Length(std::string_view text);

// `title` is the application title, the caption of the message and of the
// error box.

// Message: caption the application title, no icon, OK.
void ShowMessageBox(Windowing& windowing, std::string_view title, const std::string& text);
// Error message: caption "Error", error icon, OK. Returns kAnswerOk when OK
// was pressed, kAnswerCancel when the box was closed otherwise.
int ShowErrorMessageBox(Windowing& windowing, const std::string& text);
// Confirmation: caption "Confirm", information icon, OK (the default) and
// Cancel. Returns kAnswerOk or kAnswerCancel.
int ShowConfirmationBox(Windowing& windowing, const std::string& text);
// The error box: caption the application title, error icon, OK; the text is
// ErrorBoxText(message).
void ShowErrorBox(Windowing& windowing, std::string_view title, std::string_view message);

// Runs one event handler of the window. An exception escaping it ends the
// handler where it stands and is reported in the error box; the window then
// waits for the next event.
void RunHandler(Windowing& windowing, std::string_view title, const EventHandler& handler) noexcept;

}  // namespace korvane::ui
