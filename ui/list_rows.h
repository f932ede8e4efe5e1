// The rows an entry view holds: their texts and the folder flag of each row,
// either packed into one buffer of the view's own or read from texts kept
// elsewhere (a run's entry list), shared and never copied, so that a view of
// a million rows costs little more than its text, or nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::ui {

class ListRows {
 public:
  // Rows kept elsewhere; the view holds them for as long as it shows them.
  class Source {
   public:
    virtual ~Source() = default;
    virtual std::size_t size() const = 0;
    virtual std::string_view text(std::size_t k) const = 0;
    virtual bool is_folder(std::size_t k) const = 0;
  };

  ListRows() = default;
  explicit ListRows(std::shared_ptr<const Source> shared) : shared_(std::move(shared)) {}

  // Appends a row of the view's own; not for rows made from a Source.
  void Append(std::string_view text, bool folder);

  std::size_t size() const { return shared_ ? shared_->size() : folder_.size(); }
  bool empty() const { return size() == 0; }
  // Row `k`, counted from 0; `k` must be below size(). The view is valid
  // until the rows change.
  std::string_view text(std::size_t k) const {
    if (shared_) return shared_->text(k);
    return std::string_view(text_).substr(start_[k], start_[k + 1] - start_[k]);
  }
  bool is_folder(std::size_t k) const { return shared_ ? shared_->is_folder(k) : folder_[k]; }

 private:
  std::shared_ptr<const Source> shared_;
  std::string text_;
  std::vector<std::size_t> start_{0};  // row k is text_[start_[k], start_[k + 1])
  std::vector<bool> folder_;
};

}  // namespace korvane::ui
