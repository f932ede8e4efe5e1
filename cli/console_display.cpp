// The console's progress line and the run's display on a console.
#include "cli/console_display.h"

#include <cstdio>
#include <string>

#include "app/parallel_converter.h"
#include "platform/console.h"

namespace korvane::cli {
namespace {

// A redrawn line at most this often; a plain progress line (not a terminal)
// much less often, so that a mailed cron log stays readable.
constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr auto kPlainInterval = std::chrono::seconds(30);

// The characters of a UTF-8 text: its bytes that start one.
std::size_t Utf8Length(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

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
    : out_(out), err_(err), terminal_(err_is_terminal), same_(SameDestination(out, err)) {}

void Console::Release() {
  if (!held_) return;
  const std::string text = std::move(*held_);
  held_.reset();
  Message(text);
}

void Console::Notice(const std::string& text) {
  Release();
  if (same_) {
    held_ = text;
  } else {
    Message(text);
  }
}

void Console::Clear() {
  if (!drawn_) return;
  WriteText(err_, Blanked());
  drawn_ = false;
}

std::string Console::Blanked() const {
  // Blanks over the drawn line rather than an erase sequence, which a
  // Windows console before Windows 10 shows as text.
  std::string text = "\r";
  text.append(drawn_width_, ' ');
  text += '\r';
  return text;
}

void Console::Line(const std::string& text) {
  if (held_ && PrintableText(*held_) == text) held_.reset();  // the line says it
  Release();
  Clear();
  WriteText(out_, text + '\n');
}

void Console::Message(const std::string& text) {
  Release();
  Clear();
  WriteText(err_, PrintableText(text) + '\n');
}

void Console::SetStage(const std::string& caption) {
  if (caption == stage_) return;
  stage_ = caption;
  stage_start_ = Clock::now();
  done_ = total_ = 0;
  bytes_.reset();
}

void Console::SetBytes(std::uint64_t bytes) { bytes_ = bytes; }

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
  if (bytes_) {
    const double seconds = std::chrono::duration<double>(Clock::now() - stage_start_).count();
    char rate[32];
    std::snprintf(rate, sizeof rate, ", %.1f MB/s",
                  seconds > 0 ? static_cast<double>(*bytes_) / 1e6 / seconds : 0.0);
    text += rate;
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
  Release();
  const std::string text = ProgressText();
  if (terminal_) {
    WriteText(err_, (drawn_ ? Blanked() : "\r") + text);
    drawn_ = true;
    drawn_width_ = Utf8Length(text);
  } else {
    WriteText(err_, text + '\n');
  }
}

void Console::EndProgress() {
  Release();
  Clear();
}

ConsoleDisplay::ConsoleDisplay(Console& console, bool answer, const std::atomic<bool>& interrupted)
    : console_(console), answer_(answer), interrupted_(interrupted) {}

void ConsoleDisplay::SetStageCaption(const std::string& text) { console_.SetStage(text); }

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
  // A scan pumps after every name; the progress line changes at most every
  // quarter of a second, and the clock need not be read a million times
  // to tell when.
  if (++pumps_ % kPumpsPerRedrawCheck == 0) console_.Redraw();
}

void ConsoleReport::OnRunEvent(const RunEvent& event) {
  for (const std::string& line : LogLines(event)) console_.Line(line);
  if (event.kind == RunEvent::Kind::kNotice && IsFailure(event.notice)) ++failures_;
  if (event.kind == RunEvent::Kind::kNotice && event.notice == Notice::kFailedToCreate &&
      event.target.empty() && event.path.starts_with(output_root_)) {
    ++names_refused_;
  }
  if (event.kind == RunEvent::Kind::kEnded) outcome_ = event.outcome;
}

}  // namespace korvane::cli
