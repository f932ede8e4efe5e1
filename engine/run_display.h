// RunDisplay: everything a synchronisation run needs from the window. The run
// reaches the window only through these operations; the window maps each onto
// one of its controls, and tests record them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The rows of an entry view, in list order: row k is `entries[k]` without its
// first `strip` bytes (the folder root). `folder[k]` tells a folder row; its
// text ends in the folder marker "<DIR>". A view over the run's lists: valid
// only during the ReplaceRows call that receives it.
class DisplayRows {
 public:
  DisplayRows() = default;
  DisplayRows(const std::vector<std::string>& entries, const std::vector<bool>& folder,
              std::size_t strip)
      : entries_(&entries), folder_(&folder), strip_(strip) {}

  std::size_t size() const { return entries_ == nullptr ? 0 : entries_->size(); }
  std::string_view text(std::size_t k) const {
    return std::string_view((*entries_)[k]).substr(strip_);
  }
  bool is_folder(std::size_t k) const { return (*folder_)[k]; }

 private:
  const std::vector<std::string>* entries_ = nullptr;
  const std::vector<bool>* folder_ = nullptr;
  std::size_t strip_ = 0;
};

enum class Side { kInput, kOutput };

class RunDisplay {
 public:
  virtual ~RunDisplay() = default;
  RunDisplay() = default;
  RunDisplay(const RunDisplay&) = delete;
  RunDisplay& operator=(const RunDisplay&) = delete;

  // The stage caption ("1/5: Analyzing folders structure...") and the
  // activity caption ("Removing: Old"). Reading gives back what the window
  // shows, which is what the run log records.
  virtual void SetStageCaption(const std::string& text) = 0;
  virtual std::string StageCaption() const = 0;
  virtual void SetActivityCaption(const std::string& text) = 0;
  virtual std::string ActivityCaption() const = 0;

  // The progress bar; its minimum is 0, a position above the maximum shows full.
  virtual void SetProgressMax(int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;

  // Replaces every row of one entry view; empty `rows` empties it.
  virtual void ReplaceRows(Side side, const DisplayRows& rows) = 0;

  // The three count captions of one side, whole texts ("Total: 3").
  virtual void SetCountCaptions(Side side, const std::string& total, const std::string& files,
                                const std::string& folders) = 0;

  // Selects row `index` of the input view and brings it into view.
  virtual void SelectInputRow(std::size_t index) = 0;

  // Handles every window event waiting, then returns. Any handler of the
  // window may run inside it, a click on Start included. A pump followed by
  // more quick work may return at once when events were handled a moment
  // ago, so that pumping after every step of a long loop costs little.
  virtual void Pump() = 0;

  // The pump before a step that blocks the thread (a tool run, a copy): never
  // skipped, so the window shows what the run is doing while it blocks. A
  // display that skips no pump needs nothing more than Pump.
  virtual void PumpBeforeBlocking() { Pump(); }

  // A modal message with one OK button; returns when it has been closed. The
  // window is brought up to date before the box comes up.
  virtual void ShowMessage(const std::string& text) = 0;

  // A modal confirmation with OK and Cancel: true only when OK was pressed.
  // The window is brought up to date before the box comes up.
  virtual bool Confirm(const std::string& text) = 0;
};

}  // namespace korvane
