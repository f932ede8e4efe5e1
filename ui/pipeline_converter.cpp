// The track converter of the program: one pipeline per kind of track.
#include "ui/pipeline_converter.h"

#include <utility>

#include "convert/pipelines.h"

namespace korvane {

PipelineConverter::PipelineConverter(FileSystem& fs, ProcessRunner& runner,
                                     std::string program_folder)
    : fs_(fs), runner_(runner), program_folder_(std::move(program_folder)) {}

bool PipelineConverter::Convert(TrackKind kind, const std::string& input_root,
                                const std::string& output_root, const std::string& entry,
                                TextWriter& log, RunDisplay& display) {
  const ConversionContext context{
      .program_folder = program_folder_,
      .input_root = input_root,
      .output_root = output_root,
      .log = log,
      // The pump after the decoder comes before the encoder blocks; the one
      // after the encoder is treated alike, one handling per track.
      .pump = [&display] { display.PumpBeforeBlocking(); },
      .fs = fs_,
      .runner = runner_,
  };
  switch (kind) {
    case TrackKind::kFlac:
      return DoFlac(context, entry);
    case TrackKind::kOgg:
      return DoOgg(context, entry);
    case TrackKind::kApe:
      return DoApe(context, entry);
  }
  return false;
}

}  // namespace korvane
