// The recording RunDisplay of the tests.
#include "tests/support/recording_display.h"

#include <memory>
#include <string_view>

namespace korvane::testing {

// Turns the calls a run makes on its display into one text line each in `log`, and keeps the
// latest state in plain fields, so a test can check the order of events as well as the final view.
// The setters overwrite their field and then log the call. Pump, ShowMessage and Confirm record
// first and only then turn to the test's callbacks or scripted answers. RowsOf builds rows from
// plain texts without needing a display.
DisplayRows RowsOf(const std::vector<std::string>& texts, const std::vector<bool>& folder,
                   std::size_t strip) {
  auto list = std::make_shared<EntryList>();
  for (std::size_t k = 0; k < texts.size(); ++k) {
    // `strip` must not exceed the length of a text, or substr throws std::out_of_range. With
    // `strip` 3, "/m/Rock" becomes "Rock".
    std::string_view text = std::string_view(texts[k]).substr(strip);
    // A marker already present is dropped, so a folder gives the same row with or without it; a
    // file's text is left as it is.
    if (folder[k] && text.ends_with(kFolderMarker)) text.remove_suffix(kFolderMarker.size());
    list->Add(text, folder[k] ? EntryKind::kFolder : EntryKind::kFile, folder[k]);
  }
  return DisplayRows(list);
}

namespace {
const char* SideName(Side side) { return side == Side::kInput ? "input" : "output"; }
}  // namespace

void RecordingDisplay::SetStageCaption(const std::string& text) {
  stage = text;
  log.push_back("stage " + text);
}

void RecordingDisplay::SetActivityCaption(const std::string& text) {
  activity = text;
  log.push_back("activity " + text);
}

void RecordingDisplay::SetProgressMax(int maximum) {
  progress_max = maximum;
  log.push_back("max " + std::to_string(maximum));
}

void RecordingDisplay::SetProgressPosition(int position) {
  progress_position = position;
  log.push_back("pos " + std::to_string(position));
}

void RecordingDisplay::ReplaceRows(Side side, const DisplayRows& rows) {
  std::vector<ViewRow>& view = side == Side::kInput ? input_rows : output_rows;
  view.clear();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // The text is copied into a string of its own, so the recorded view does not depend on how
    // long `rows` lives.
    view.push_back(ViewRow{std::string(rows.text(k)), rows.is_folder(k)});
  }
  // The log holds just the side and the row count; the row texts must be checked in the view
  // fields.
  log.push_back(std::string("rows ") + SideName(side) + " " + std::to_string(rows.size()));
}

void RecordingDisplay::SetCountCaptions(Side side, const std::string& total,
                                        const std::string& files, const std::string& folders) {
  (side == Side::kInput ? input_counts : output_counts) = {total, files, folders};
  log.push_back(std::string("counts ") + SideName(side) + " " + total + "|" + files + "|" +
                folders);
}

void RecordingDisplay::SelectInputRow(std::size_t index) {
  selected_input_row = static_cast<long>(index);
  log.push_back("select " + std::to_string(index));
}

void RecordingDisplay::Pump() {
  // Counted even when record_pumps is off, which drops the log line alone.
  ++pumps;
  if (record_pumps) log.emplace_back("pump");
  if (on_pump) on_pump();
}

void RecordingDisplay::ShowMessage(const std::string& text) {
  messages.push_back(text);
  log.push_back("message " + text);
  if (on_message) on_message(text);
}

bool RecordingDisplay::Confirm(const std::string& text) {
  confirmations.push_back(text);
  log.push_back("confirm " + text);
  // With the single answer false scripted, the first call returns false and the next one true.
  if (confirm_answers.empty()) return true;
  const bool answer = confirm_answers.front();
  confirm_answers.pop_front();
  return answer;
}

std::vector<std::string> RecordingDisplay::Lines(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& line : log) {
    // rfind from position 0 matches at the start of the line alone: "rows input" finds "rows input
    // 3" but not "rows output 3".
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

}  // namespace korvane::testing
