// The texts of a run's events: captions, notices and log lines.
#include "engine/run_events.h"

#include <array>

namespace korvane {

// Turns the typed events of a run into text, keeping no state between calls. LogLines picks the
// wording by event kind, takes notices from NoticeText and stage starts from StageCaption, and
// passes names through PrintableText on the way. NoticeText itself returns path and detail
// unfiltered, so control characters are replaced only once its result goes through PrintableText.
// IsFailure works by exclusion: a new Notice value counts as a failure until it is listed here.
bool IsFailure(Notice notice) {
  return notice != Notice::kSkippedLink && notice != Notice::kTimesNotKept &&
         notice != Notice::kNotLocked;
}

std::string NoticeText(Notice notice, std::string_view path, std::string_view detail) {
  std::string text;
  switch (notice) {
    case Notice::kFailedToRead:
      text = "Failed to read: ";
      break;
    case Notice::kCouldNotDelete:
      text = "Could NOT delete: ";
      break;
    case Notice::kFailedToDelete:
      text = "Failed to delete: ";
      break;
    case Notice::kFailedToCreate:
      text = "Failed to create: ";
      break;
    case Notice::kFailedToCopy:
      text = "Failed to copy: ";
      break;
    case Notice::kFailedToConvert:
      text = "Failed to convert: ";
      break;
    case Notice::kTagsNotCopied:
      text = "Tags not copied: ";
      break;
    case Notice::kSkippedLink:
      text = "Skipped link: ";
      break;
    case Notice::kOutputFull:
      text = "Output folder full: ";
      break;
    case Notice::kFailedToRename:
      text = "Failed to rename: ";
      break;
    case Notice::kTimesNotKept:
      text = "Times cannot be kept on this output: --update compares by content";
      break;
    case Notice::kNotLocked:
      text = "The output folder cannot be locked: another run there would not be noticed";
      break;
  }
  // Nothing is put between text and path: most prefixes bring their own ": ", while the two texts
  // without one read properly only with an empty path.
  text += path;
  if (detail.empty()) return text;
  if (notice == Notice::kFailedToRename) {
    text += " to ";
    text += detail;
  } else {
    text += " (";
    text += detail;
    text += ")";
  }
  return text;
}

std::string StageCaption(int stage) {
  static constexpr std::array<const char*, 5> kCaptions = {
      "1/5: Analyzing folders structure...", "2/5: Removing folders from destination...",
      "3/5: Creating output directory tree...", "4/5: Deleting output files...",
      "5/5: Adding new files..."};
  // The range test comes before the cast, since stage 0 would become -1 and wrap to a huge index;
  // stage 5 reads element 4, and any number outside 1 to 5 gives an empty caption.
  return stage >= 1 && stage <= 5 ? kCaptions[static_cast<std::size_t>(stage - 1)] : "";
}

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
    // below 0x20, so accented names would be replaced byte by byte.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
      // One byte becomes three, so the result can outgrow the reserved size: "a", LF, "b" goes
      // from 3 bytes to 5.
      out += "\xEF\xBF\xBD";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::vector<std::string> LogLines(const RunEvent& event) {
  using Kind = RunEvent::Kind;
  const auto line = [](std::string_view head, std::string_view path) {
    std::string text(head);
    text += PrintableText(path);
    return std::vector<std::string>{text};
  };
  switch (event.kind) {
    case Kind::kStageBegun:
      if (event.stage == 1) return {StageCaption(1)};
      return {"", StageCaption(event.stage)};
    case Kind::kRemoving:
      return line("Removing: ", event.path);
    case Kind::kCreated:
      return line("Creating: ", event.path);
    case Kind::kRenamed:
      return {"Renaming: " + PrintableText(event.path) + " to " + PrintableText(event.target)};
    case Kind::kDeleting:
      return line("Deleting: ", event.path);
    case Kind::kTransferred:
      return {"Transfering: " + PrintableText(event.path) + " to " + PrintableText(event.target)};
    case Kind::kTagsUpdated:
      return {"Updating tags: " + PrintableText(event.path) + " to " + PrintableText(event.target)};
    case Kind::kNotice:
      // Filtering the assembled text covers path and detail in one pass; the fixed wording is
      // printable ASCII and comes through unchanged.
      return {PrintableText(NoticeText(event.notice, event.path, event.target))};
    case Kind::kNothingRemoved:
      return {"Nothing removed: the input folder could not be read completely."};
    case Kind::kToolNotStarted:
      return {"Impossible: \"" + PrintableText(event.path) + "\""};
    case Kind::kEnded:
      break;
  }
  return {};
}

}  // namespace korvane
