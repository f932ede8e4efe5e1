// What the window shows, on a console: the run log's lines on standard
// output, messages and one progress line on standard error, the answers of
// the command line's options in place of the window's questions, and the
// exit status that the run's events give.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "engine/run_display.h"
#include "engine/run_events.h"

namespace korvane::cli {

// Standard output and standard error of the program, with a progress line on
// standard error that redraws on a terminal (and is written out as plain
// lines, now and then, otherwise). Text reaches a console in its own
// characters (WriteText) and a pipe or file as UTF-8. Used from the main thread only, except
// SetTracks, and except while the mirror is verified: then the verifying
// threads use it, one at a time, and the main thread is one of them.
class Console {
 public:
  Console(std::FILE* out, std::FILE* err, bool err_is_terminal);

  // One line on standard output (a run log line, made safe by LogLines),
  // flushed.
  void Line(const std::string& text);
  // One line on standard error (a message), flushed; control characters in
  // it are written as the run log writes them (PrintableText).
  void Message(const std::string& text);
  // A run's message, which its log line follows at once: as Message, but
  // where both streams lead to one place (SameDestination: a terminal, a
  // file that takes both) it is held, and dropped when the next line is its
  // log line, so that each failure reads once.
  void Notice(const std::string& text);

  // What the progress line shows: the stage caption, a count done of total
  // and the time: elapsed since the run began, and the estimated time left
  // of the count. `Redraw` draws it when it changed and enough time has
  // passed since the last drawing; `force` draws it now.
  void SetStage(const std::string& caption);
  void SetCount(std::size_t done, std::size_t total);
  // Conversions done of planned (from any thread): while a run has any,
  // they are the count shown in place of the stage's count.
  void SetTracks(std::size_t done, std::size_t planned);
  // The bytes the stage has read so far: the progress line shows their rate
  // in MB/s since the stage began, until the next stage.
  void SetBytes(std::uint64_t bytes);
  void Redraw(bool force = false);
  // Clears a drawn progress line (before the program ends).
  void EndProgress();

 private:
  using Clock = std::chrono::steady_clock;
  std::string ProgressText();
  // What takes the drawn progress line off the screen.
  std::string Blanked() const;
  void Clear();
  // Writes a held notice out.
  void Release();

  std::FILE* out_;
  std::FILE* err_;
  bool terminal_;
  bool same_;  // both streams lead to one place
  std::optional<std::string> held_;
  bool drawn_ = false;
  std::size_t drawn_width_ = 0;
  std::string stage_;
  std::size_t done_ = 0;
  std::size_t total_ = 0;
  std::optional<std::uint64_t> bytes_;
  std::atomic<std::size_t> tracks_done_{0};
  std::atomic<std::size_t> tracks_planned_{0};
  Clock::time_point start_ = Clock::now();
  Clock::time_point stage_start_ = start_;
  Clock::time_point last_draw_ = start_;
};

// RunDisplay on a console. Every question is answered with `answer` (the
// command line's --yes); the two the run asks are the empty-input question
// (OK empties the output) and "Finished. Open log?" (the command line's
// shell opens nothing). A message goes to standard error. Pump throws
// RunInterrupted once `interrupted` is set.
class ConsoleDisplay final : public RunDisplay {
 public:
  ConsoleDisplay(Console& console, bool answer, const std::atomic<bool>& interrupted);

  void SetStageCaption(const std::string& text) override;
  void SetActivityCaption(const std::string& /*text*/) override {}
  void SetProgressMax(int maximum) override;
  void SetProgressPosition(int position) override;
  void ReplaceRows(Side /*side*/, const DisplayRows& /*rows*/) override {}
  void SetCountCaptions(Side /*side*/, const std::string& /*total*/, const std::string& /*files*/,
                        const std::string& /*folders*/) override {}
  void SelectInputRow(std::size_t /*index*/) override {}
  void Pump() override;
  void ShowMessage(const std::string& text) override { console_.Notice(text); }
  bool Confirm(const std::string& /*text*/) override { return answer_; }

 private:
  Console& console_;
  bool answer_;
  const std::atomic<bool>& interrupted_;
  static constexpr unsigned kPumpsPerRedrawCheck = 64;
  int max_ = 0;
  int position_ = 0;
  unsigned pumps_ = 0;
};

// The run's events on the console: each log line on standard output as the
// log gets it, and what the exit status is made from.
class ConsoleReport final : public RunObserver {
 public:
  // `output_root` tells a name the output refused (a path below it) from an
  // input entry that lost its output name to another one (an input path).
  ConsoleReport(Console& console, std::string output_root)
      : console_(console), output_root_(std::move(output_root)) {}
  void OnRunEvent(const RunEvent& event) override;

  // The notices that told of an item that failed.
  std::size_t failures() const { return failures_; }
  // The notices that told of a name below the output root that the output
  // refused ("Failed to create: <output path>"), among them; not those of
  // input entries that lost their output name to another entry.
  std::size_t names_refused() const { return names_refused_; }
  // How the run ended; nullopt while it has not (or ended by an exception).
  std::optional<RunOutcome> outcome() const { return outcome_; }

 private:
  Console& console_;
  std::string output_root_;
  std::size_t failures_ = 0;
  std::size_t names_refused_ = 0;
  std::optional<RunOutcome> outcome_;
};

}  // namespace korvane::cli
