// The console's progress line and the run's display on a console.
#include "cli/console_display.h"

#include <cstdio>
#include <string>

#include "app/parallel_converter.h"

namespace korvane::cli {
namespace {

// A redrawn line at most this often; a plain progress line (not a terminal)
// much less often, so that a mailed cron log stays readable.
constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr auto kPlainInterval = std::chrono::seconds(30);

std::string TimeText(std::chrono::seconds s) {
  const long long total = s.count();
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}

}  // namespace

Console::Console(std::FILE* out, std::FILE* err, bool err_is_terminal)
    : out_(out), err_(err), terminal_(err_is_terminal) {}

void Console::Clear() {
  if (!drawn_) return;
  std::fputs("\r\033[K", err_);
  std::fflush(err_);
  drawn_ = false;
}

void Console::Line(const std::string& text) {
  Clear();
  std::fputs(text.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void Console::Message(const std::string& text) {
  Clear();
  std::fputs(text.c_str(), err_);
  std::fputc('\n', err_);
  std::fflush(err_);
}

void Console::SetStage(const std::string& caption) {
  if (caption == stage_) return;
  stage_ = caption;
  stage_start_ = Clock::now();
  done_ = total_ = 0;
}

void Console::SetCount(std::size_t done, std::size_t total) {
  done_ = done;
  total_ = total;
}

void Console::SetTracks(std::size_t done, std::size_t planned) {
  tracks_done_ = done;
  tracks_planned_ = planned;
}

std::string Console::ProgressText() {
  std::size_t done = done_;
  std::size_t total = total_;
  const char* what = "";
  if (const std::size_t planned = tracks_planned_; planned > 0 && stage_.starts_with("5/5")) {
    done = tracks_done_;
    total = planned;
    what = " tracks";
  }
  const auto now = Clock::now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - start_);
  std::string text = stage_;
  if (total > 0) {
    text += ' ';
    text += std::to_string(done);
    text += " of ";
    text += std::to_string(total);
    text += what;
  }
  text += ", ";
  text += TimeText(elapsed);
  text += " elapsed";
  if (total > 0 && done > 0 && done < total) {
    const auto in_stage = now - stage_start_;
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(
        in_stage * static_cast<double>(total - done) / static_cast<double>(done));
    text += ", ";
    text += TimeText(left);
    text += " left";
  }
  return text;
}

void Console::Redraw(bool force) {
  const auto now = Clock::now();
  if (!force && now - last_draw_ < (terminal_ ? kRedrawInterval : kPlainInterval)) return;
  last_draw_ = now;
  if (terminal_) {
    std::fputs("\r\033[K", err_);
    std::fputs(ProgressText().c_str(), err_);
    drawn_ = true;
  } else {
    std::fputs(ProgressText().c_str(), err_);
    std::fputc('\n', err_);
  }
  std::fflush(err_);
}

void Console::EndProgress() { Clear(); }

ConsoleDisplay::ConsoleDisplay(Console& console, bool answer, const std::atomic<bool>& interrupted)
    : console_(console), answer_(answer), interrupted_(interrupted) {}

void ConsoleDisplay::SetStageCaption(const std::string& text) {
  stage_ = text;
  console_.SetStage(text);
}

void ConsoleDisplay::SetProgressMax(int maximum) {
  max_ = maximum;
  console_.SetCount(static_cast<std::size_t>(position_), static_cast<std::size_t>(max_));
}

void ConsoleDisplay::SetProgressPosition(int position) {
  position_ = position;
  console_.SetCount(static_cast<std::size_t>(position_), static_cast<std::size_t>(max_));
}

void ConsoleDisplay::Pump() {
  if (interrupted_) throw RunInterrupted();
  console_.Redraw();
}

}  // namespace korvane::cli
