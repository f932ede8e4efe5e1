// The run's track converter made of the conversion pipelines: the glue
// between the engine's seam and convert/, free of any GUI library.
#pragma once

#include <memory>
#include <string>

#include "convert/pipelines.h"
#include "convert/tags.h"
#include "engine/track_converter.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace korvane {

// True for an update whose source's audio is the one its MP3 was made from
// (SameSource, convert/mirror_update.h): only the tags changed. False for
// one asked for in full (PlannedConversion::in_full). Reads the
// source and the MP3, changes nothing.
bool OnlyTagsChanged(TagCopier& tags, const PlannedConversion& c);

// True for an update planned because its source's time differs from its
// MP3's (TimesDiffer, platform/file_time.h) whose source is older than the
// MP3 (by more than 2 s) while the MP3 keeps no identity of its source (an
// earlier version's):
// such an MP3 was not stamped with its source's time, so the time tells of
// no change. Stats and, for an older source only, reads the MP3's tag.
bool UpToDateWithoutIdentity(FileSystem& fs, TagCopier& tags, const PlannedConversion& c);

// What RunConversion would most likely give for `c`, changing nothing
// (TrackConverter::Foresee): kUnchanged, kTagsUpdated or kConverted. Reads
// the MP3's tag and the source's, as RunConversion decides by them.
ConversionOutcome ForeseeConversion(FileSystem& fs, TagCopier& tags, const PlannedConversion& c);

// The planned conversion `c` (TrackConverter::Convert) with `context`. An
// update for which UpToDateWithoutIdentity holds is kUnchanged: no tool
// runs and nothing is written. An update for which OnlyTagsChanged holds gets only its tags, cover
// and time rewritten, in a copy of the MP3 that `context.fs` puts in its place (UpdateTags):
// kTagsUpdated, kTagsNotUpdated when the source's tags cannot be read or written, kFailed when the
// MP3 cannot be copied or its copy put in place. Every other one is converted by ConvertTrack
// (convert/pipelines.h), which replaces an old MP3 only with a whole new one.
ConversionOutcome RunConversion(const PlannedConversion& c, const ConversionContext& context);

class PipelineConverter : public TrackConverter {
 public:
  // The tools sit below `tools_folder`, Temp.wav in `temp_wav_folder`; both
  // end in the path separator. `tags` copies each converted track's tags (TagLib's copier
  // unless a test gives another). The references must outlive the converter.
  PipelineConverter(FileSystem& fs, ProcessRunner& runner, std::string tools_folder,
                    std::string temp_wav_folder,
                    std::unique_ptr<TagCopier> tags = CreateTagCopier());

  // RunConversion, pumping `display` after each tool.
  ConversionOutcome Convert(const PlannedConversion& c, RunDisplay& display) override;
  // ForeseeConversion.
  ConversionOutcome Foresee(const PlannedConversion& c) override;
  // Deletes a Temp.wav left in its folder.
  void DiscardLeftovers() override;

 private:
  FileSystem& fs_;
  ProcessRunner& runner_;
  std::string tools_folder_;
  std::string temp_wav_folder_;
  std::unique_ptr<TagCopier> tags_;
};

}  // namespace korvane
