// A RunDisplay that records every operation in order, keeps the state a
// window would show, and answers confirmations from a script.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/run_display.h"

namespace korvane::testing {

struct ViewRow {
  std::string text;
  bool folder = false;
  friend bool operator==(const ViewRow&, const ViewRow&) = default;
};

// Rows as a run hands them to a view: each text without its first `strip`
// bytes, a folder's with the folder marker (added unless it is there).
DisplayRows RowsOf(const std::vector<std::string>& texts, const std::vector<bool>& folder,
                   std::size_t strip);

class RecordingDisplay : public RunDisplay {
 public:
  void SetStageCaption(const std::string& text) override;
  void SetActivityCaption(const std::string& text) override;
  void SetProgressMax(int maximum) override;
  void SetProgressPosition(int position) override;
  void ReplaceRows(Side side, const DisplayRows& rows) override;
  void SetCountCaptions(Side side, const std::string& total, const std::string& files,
                        const std::string& folders) override;
  void SelectInputRow(std::size_t index) override;
  void Pump() override;
  void ShowMessage(const std::string& text) override;
  bool Confirm(const std::string& text) override;

  // Every operation as one line, in order: "stage 1/5: ...", "activity X",
  // "max 5", "pos 0", "rows input 3", "counts output Total: 1|Files: 1|Folders: 0",
  // "select 2", "pump", "message X", "confirm X".
  std::vector<std::string> log;
  bool record_pumps = true;  // off for large trees

  // What the window shows now.
  std::string stage;
  std::string activity;
  int progress_max = 100;
  int progress_position = 0;
  std::vector<ViewRow> input_rows;
  std::vector<ViewRow> output_rows;
  std::vector<std::string> input_counts;  // total, files, folders
  std::vector<std::string> output_counts;
  long selected_input_row = -1;
  std::vector<std::string> messages;
  std::vector<std::string> confirmations;
  long pumps = 0;

  // Answers for Confirm, first to last; true (OK) once they run out.
  std::deque<bool> confirm_answers;
  // Runs inside every Pump (a click handled in the middle of a run, say).
  std::function<void()> on_pump;
  // Runs inside every ShowMessage, after it has been recorded.
  std::function<void(const std::string&)> on_message;

  // Lines of `log` that start with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix) const;
};

}  // namespace korvane::testing
