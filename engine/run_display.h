// RunDisplay: everything a synchronisation run needs from the window. The run
// reaches the window only through these operations; the window maps each onto
// one of its controls, and tests record them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/entry_list.h"

namespace korvane {

// The rows of an entry view, in list order: row k is entry k of a run's list
// in its display form (relative, a folder's ending in the folder marker).
// Holds the list it reads; a view may keep it for as long as it shows the
// rows, and no copy of the texts is made.
class DisplayRows {
 public:
  DisplayRows() = default;  // no rows
  explicit DisplayRows(std::shared_ptr<const EntryList> list) : list_(std::move(list)) {}

  std::size_t size() const { return list_ == nullptr ? 0 : list_->Count(); }
  std::string_view text(std::size_t k) const { return (*list_)[k]; }
  bool is_folder(std::size_t k) const { return list_->IsFolder(k); }

 private:
  std::shared_ptr<const EntryList> list_;
};

enum class Side { kInput, kOutput };

class RunDisplay {
 public:
  virtual ~RunDisplay() = default;
  RunDisplay() = default;
  RunDisplay(const RunDisplay&) = delete;
  RunDisplay& operator=(const RunDisplay&) = delete;

  // The stage caption ("1/5: Analyzing folders structure...") and the
  // activity caption ("Removing: Old").
  virtual void SetStageCaption(const std::string& text) = 0;
  virtual void SetActivityCaption(const std::string& text) = 0;

  // The progress bar; its minimum is 0, a position above the maximum shows full.
  virtual void SetProgressMax(int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;

  // Replaces every row of one entry view; empty `rows` empties it. A link in
  // the output tree that stands for a folder comes as a folder row, with no
  // row for anything behind it.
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
  // window is brought up to date before the box comes up. The run shows each
  // soft failure here ("Failed to delete: ", "Failed to read: ", "Failed to
  // create: ", "Tags not copied: ", "Skipped link: ", ...) and writes the
  // same text to its log only after the message has been closed. A "Failed
  // to read: " message follows the rows and counts of the scan that met the
  // folder.
  virtual void ShowMessage(const std::string& text) = 0;

  // A modal confirmation with OK and Cancel: true only when OK was pressed.
  // The window is brought up to date before the box comes up.
  virtual bool Confirm(const std::string& text) = 0;
};

}  // namespace korvane
