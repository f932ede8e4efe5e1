// The packed rows of an entry view.
#include "ui/list_rows.h"

namespace korvane::ui {

void ListRows::Append(std::string_view text, bool folder) {
  text_.append(text);
  start_.push_back(text_.size());
  folder_.push_back(folder);
}

void ListRows::Clear() {
  text_.clear();
  start_.assign(1, 0);
  folder_.clear();
}

void ListRows::Reserve(std::size_t rows, std::size_t text_bytes) {
  text_.reserve(text_bytes);
  start_.reserve(rows + 1);
  folder_.reserve(rows);
}

}  // namespace korvane::ui
