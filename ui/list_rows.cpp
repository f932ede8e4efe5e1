// The packed rows of an entry view.
#include "ui/list_rows.h"

namespace korvane::ui {

void ListRows::Append(std::string_view text, bool folder) {
  text_.append(text);
  start_.push_back(text_.size());
  folder_.push_back(folder);
}

}  // namespace korvane::ui
