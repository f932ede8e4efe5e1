// The track converter of the program: the pipeline of each converted kind
// of track, and the tag-only rewrite of an update.
#include "app/pipeline_converter.h"

#include <optional>
#include <utility>

#include "convert/mirror_update.h"
#include "convert/pipelines.h"

namespace korvane {
PipelineConverter::PipelineConverter(FileSystem& fs, ProcessRunner& runner,
                                     std::string tools_folder, std::string temp_wav_folder,
                                     std::unique_ptr<TagCopier> tags)
    : fs_(fs),
      runner_(runner),
      tools_folder_(std::move(tools_folder)),
      temp_wav_folder_(std::move(temp_wav_folder)),
      tags_(std::move(tags)) {}

ConversionOutcome PipelineConverter::Convert(const PlannedConversion& c, RunDisplay& display) {
  const ConversionContext context{
      .tools_folder = tools_folder_,
      .temp_wav_folder = temp_wav_folder_,
      // The pump after the decoder comes before the encoder blocks; the one
      // after the encoder is treated alike, one handling per track.
      .pump = [&display] { display.PumpBeforeBlocking(); },
      .fs = fs_,
      .runner = runner_,
      .tags = *tags_,
  };
  return RunConversion(c, context);
}

bool OnlyTagsChanged(TagCopier& tags, const PlannedConversion& c) {
  // A copied kind has no tag source, and nothing to compare.
  const std::optional<TagSource> source = RowOf(c.kind).tags;
  return c.update && !c.in_full && source &&
         SameSource(tags, *source, c.input_file, *c.update, c.output_file);
}

bool UpToDateWithoutIdentity(FileSystem& fs, TagCopier& tags, const PlannedConversion& c) {
  // An MP3 found damaged or stale is made again whatever it keeps.
  if (!c.update || c.in_full) return false;
  const std::optional<FileStat> mp3 = fs.Stat(c.output_file);
  // Older by more than FAT's step of 2 s, as the plan compares them.
  return mp3 && c.update->modified + std::chrono::seconds(2) < mp3->modified &&
         !tags.StoredIdentity(c.output_file);
}

ConversionOutcome RunConversion(const PlannedConversion& c, const ConversionContext& context) {
  if (UpToDateWithoutIdentity(context.fs, context.tags, c)) return ConversionOutcome::kUnchanged;
  if (OnlyTagsChanged(context.tags, c)) {
    if (c.by_content) return ConversionOutcome::kUnchanged;
    switch (
        UpdateTags(context.tags, context.fs, *RowOf(c.kind).tags, c.input_file, c.output_file)) {
      case TagUpdateOutcome::kUpdated:
        return ConversionOutcome::kTagsUpdated;
      case TagUpdateOutcome::kTagsNotCopied:
        return ConversionOutcome::kTagsNotUpdated;
      case TagUpdateOutcome::kFailed:
        return ConversionOutcome::kFailed;
    }
  }
  return ConvertTrack(c.kind, context, c.input_file, c.output_file);
}

ConversionOutcome ForeseeConversion(FileSystem& fs, TagCopier& tags, const PlannedConversion& c) {
  if (UpToDateWithoutIdentity(fs, tags, c)) return ConversionOutcome::kUnchanged;
  if (OnlyTagsChanged(tags, c)) {
    return c.by_content ? ConversionOutcome::kUnchanged : ConversionOutcome::kTagsUpdated;
  }
  return ConversionOutcome::kConverted;
}

ConversionOutcome PipelineConverter::Foresee(const PlannedConversion& c) {
  return ForeseeConversion(fs_, *tags_, c);
}

void PipelineConverter::DiscardLeftovers() { DiscardTempWav(fs_, temp_wav_folder_); }

}  // namespace korvane
