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

// DoFlac, DoOgg or DoApe by `kind` (see convert/pipelines.h).
ConversionOutcome ConvertTrack(TrackKind kind, const ConversionContext& context,
                               const std::string& input_file, const std::string& output_file);

class PipelineConverter : public TrackConverter {
 public:
  // The tools sit below `tools_folder`, Temp.wav in `temp_wav_folder`; both
  // end in the path separator. `tags` copies each converted track's tags (TagLib's copier
  // unless a test gives another). The references must outlive the converter.
  PipelineConverter(FileSystem& fs, ProcessRunner& runner, std::string tools_folder,
                    std::string temp_wav_folder,
                    std::unique_ptr<TagCopier> tags = CreateTagCopier());

  // DoFlac, DoOgg or DoApe by `kind`, pumping `display` after each tool.
  ConversionOutcome Convert(TrackKind kind, const std::string& input_file,
                            const std::string& output_file, RunDisplay& display) override;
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
