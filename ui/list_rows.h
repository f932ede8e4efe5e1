// The rows an entry view holds: their texts, packed into one buffer so that a
// view of a million rows costs little more than its text, and the folder flag
// of each row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::ui {

class ListRows {
 public:
  void Append(std::string_view text, bool folder);
  void Clear();
  void Reserve(std::size_t rows, std::size_t text_bytes);

  std::size_t size() const { return folder_.size(); }
  bool empty() const { return folder_.empty(); }
  // Row `k`, counted from 0; `k` must be below size(). The view is valid
  // until the rows change.
  std::string_view text(std::size_t k) const {
    return std::string_view(text_).substr(start_[k], start_[k + 1] - start_[k]);
  }
  bool is_folder(std::size_t k) const { return folder_[k]; }

 private:
  std::string text_;
  std::vector<std::size_t> start_{0};  // row k is text_[start_[k], start_[k + 1])
  std::vector<bool> folder_;
};

}  // namespace korvane::ui
