// The seam between the run and the conversion of tracks: the run decides
// which tracks to convert, the converter runs the external tools.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_outcome.h"
#include "convert/track_kinds.h"
#include "engine/run_display.h"
#include "platform/file_system.h"

namespace korvane {

// One conversion that stage 5 is going to ask for.
struct PlannedConversion {
  TrackKind kind{};  // a converted one (TrackKindRow::converted)
  std::string input_file;
  std::string output_file;
  // Set for an update: the MP3 at `output_file` was made from `input_file`
  // before the source changed, and this is the source's size and time as
  // the scan found them.
  std::optional<FileStat> update;
  // For an update: asked by content alone (the output keeps no times, so
  // they tell nothing). A source whose identity is the MP3's then leaves it
  // as it is (kUnchanged); any other is converted again.
  bool by_content = false;
  // Set with `update` for an MP3 found damaged or stale: it is converted
  // again, never only re-tagged.
  bool in_full = false;
  friend bool operator==(const PlannedConversion&, const PlannedConversion&) = default;
};

class TrackConverter {
 public:
  virtual ~TrackConverter() = default;
  TrackConverter() = default;
  TrackConverter(const TrackConverter&) = delete;
  TrackConverter& operator=(const TrackConverter&) = delete;

  // Converts the track `c.input_file` into the MP3 file `c.output_file`
  // (both absolute; the output's folder exists). The MP3 appears at
  // `output_file` only complete: a crash or a kill in the middle leaves at
  // most a file under a TemporarySibling name beside it
  // (platform/file_system.h), which the next run deletes as an output file
  // without a source; it has the source's modification time where the
  // output keeps the times given to it. Pumps `display` after each tool. Returns kConverted
  // when the MP3 is in place with the source's tags, kConvertedWithoutTags
  // when it is in place but the tags could not be read or written into it.
  // Returns kFailed when a tool ran but failed or wrote no output, or when
  // `input_file` is no regular file (a FIFO, a socket, a device: no tool is
  // started for it); kNameRefused when the output's file system cannot hold
  // the name `output_file`; kDiskFull when it has no room left for the MP3.
  // `output_file` is left as it was for kFailed, kNameRefused and kDiskFull.
  // Throws ToolStartError (convert/conversion_outcome.h) when a tool cannot
  // be started.
  //
  // An update (`c.update` set) replaces the MP3 that stands at
  // `output_file`, and only with a whole new one: when the source's
  // identity (convert/mirror_update.h, from `c.update`) is the one the MP3
  // keeps, only its tags, cover and time are rewritten, with no tool
  // (kTagsUpdated, or kTagsNotUpdated when the source's tags cannot be
  // read), or, for an update `c.by_content`, nothing at all (kUnchanged);
  // otherwise the track is converted again as above. On every outcome but
  // kTagsUpdated, kConverted and kConvertedWithoutTags the old MP3 stays as
  // it was.
  virtual ConversionOutcome Convert(const PlannedConversion& c, RunDisplay& display) = 0;

  // Told once per run, before stage 5 converts anything, which conversions
  // it is going to ask for, in the order of the Convert calls to come. A
  // converter may start on them ahead of those calls; Convert still decides
  // each track's outcome, and a converter must also take a call that was not
  // planned. A planned conversion that is never asked for (the run passed
  // over it, or ended first) must not reach its final name. The default does
  // nothing: each track is converted in its call.
  virtual void Plan(const std::vector<PlannedConversion>& conversions) {
    static_cast<void>(conversions);
  }

  // What Convert would most likely return for `c`, changing nothing: a dry
  // run tells it in place of the conversion. kTagsUpdated for an update
  // whose source's audio is the one its MP3 was made from (which takes
  // reading both), kConverted for every other one. The default reads
  // nothing and answers kConverted.
  virtual ConversionOutcome Foresee(const PlannedConversion& c) {
    static_cast<void>(c);
    return ConversionOutcome::kConverted;
  }

  // Deletes what a conversion cut short by a crash or a kill left outside
  // the output tree (the decoders' file in the program folder). A run calls
  // it before its first stage; nothing is reported.
  virtual void DiscardLeftovers() = 0;
};

}  // namespace korvane
