// What became of converting one track into an MP3, and the one failure
// that ends a run there: the answers of the conversion pipelines and of the
// engine's TrackConverter seam. Header only, so the engine can name them
// without linking the conversion code.
#pragma once

#include <stdexcept>
#include <string>

namespace korvane {

// A tool that cannot be started at all: its file is missing, is not a
// program, or may not be run. Its message, Impossible: "<command line>", is
// the one the user is shown; the run writes the same line to its log.
// Nothing catches it on the way up but the run, which logs it and lets it
// go on: it ends the run where it stands.
class ToolStartError : public std::runtime_error {
 public:
  explicit ToolStartError(const std::string& command)
      : std::runtime_error("Impossible: \"" + command + "\""), command_(command) {}
  // The tool's command line as the log shows it (CommandLine::Text).
  const std::string& command() const { return command_; }

 private:
  std::string command_;
};

enum class ConversionOutcome {
  kFailed,  // no MP3; the output file is as it was
  // The output's file system cannot hold the output file's name
  // (IsNameRefusal in platform/io_error.h); no MP3, the output file is as it
  // was.
  kNameRefused,
  // The output's file system has no room left (FileOutcome::kDiskFull, or a
  // tool's write that failed for want of room); no MP3, the output file is
  // as it was.
  kDiskFull,
  kConverted,             // the MP3 is in place, carrying the source's tags
  kConvertedWithoutTags,  // the MP3 is in place, but the source's tags could not be copied
  // An update whose source's audio is the MP3's: its tags, cover and time
  // were rewritten from the source, its audio kept (no tool ran).
  kTagsUpdated,
  // Such an update whose source's tags could not be read or written: the
  // MP3 is as it was.
  kTagsNotUpdated,
  // An update whose MP3 turned out to be up to date: asked by content alone,
  // its source's identity is the one the MP3 keeps; or its source is older
  // and the MP3 keeps no identity to tell a change by. Nothing was done.
  kUnchanged,
};

}  // namespace korvane
