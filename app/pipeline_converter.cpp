// The track converter of the program: one pipeline per kind of track.
#include "app/pipeline_converter.h"

#include <utility>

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

ConversionOutcome PipelineConverter::Convert(TrackKind kind, const std::string& input_file,
                                             const std::string& output_file, RunDisplay& display) {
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
  return ConvertTrack(kind, context, input_file, output_file);
}

ConversionOutcome ConvertTrack(TrackKind kind, const ConversionContext& context,
                               const std::string& input_file, const std::string& output_file) {
  switch (kind) {
    case TrackKind::kFlac:
      return DoFlac(context, input_file, output_file);
    case TrackKind::kOgg:
      return DoOgg(context, input_file, output_file);
    case TrackKind::kApe:
      return DoApe(context, input_file, output_file);
  }
  return ConversionOutcome::kFailed;
}

void PipelineConverter::DiscardLeftovers() { DiscardTempWav(fs_, temp_wav_folder_); }

}  // namespace korvane
