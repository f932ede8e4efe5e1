// The message box kinds and the error box.
#include "ui/message_boxes.h"

#include <exception>

#include "platform/path.h"
#include "ui/lower_case.h"

namespace korvane::ui {

std::string ApplicationTitle(std::string_view program_file_path) {
  std::string_view name = FileNamePart(program_file_path);
  // With no "." in the name, find gives npos and the whole name stays; a name that begins with "."
  // is cut to nothing.
  name = name.substr(0, name.find('.'));
  const std::size_t first = FirstCharacterLength(name);
  return std::string(name.substr(0, first)) + LowerCase(name.substr(first));
}

// "Disk full" gains a "."; "Disk full." and "Really!" stay as they are, because "!" (0x21) sorts
// before "." (0x2E).
std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // Every byte of a character beyond ASCII is above ".", as the character is.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    // Where plain char is signed, a lead byte would be negative and never reach the 0xF0 test
    // below.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    // "aé😀" is 1 + 2 + 4 bytes and counts 1 + 1 + 2 = 4 units.
    units += byte >= 0xF0 ? 2 : 1;        // a four-byte sequence needs a surrogate pair
  }
  return units;
}

void ShowMessageBox(Windowing& windowing, std::string_view title, const std::string& text) {
  // The answer is dropped, so pressing OK and closing the box count alike.
  windowing.ShowBox(std::string(title), text, BoxIcon::kNone, BoxButtons::kOk);
}

int ShowErrorMessageBox(Windowing& windowing, const std::string& text) {
  return windowing.ShowBox("Error", text, BoxIcon::kError, BoxButtons::kOk);
}

int ShowConfirmationBox(Windowing& windowing, const std::string& text) {
  return windowing.ShowBox("Confirm", text, BoxIcon::kInformation, BoxButtons::kOkCancel);
}

void ShowErrorBox(Windowing& windowing, std::string_view title, std::string_view message) {
  windowing.ShowBox(std::string(title), ErrorBoxText(message), BoxIcon::kError, BoxButtons::kOk);
}

// Handlers must throw only types derived from std::exception: under noexcept, anything else, or a
// throw from the error box itself, ends in std::terminate.
void RunHandler(Windowing& windowing, std::string_view title,
                const EventHandler& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowErrorBox(windowing, title, e.what());
  }
}

}  // namespace korvane::ui
