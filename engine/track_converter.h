// The seam between the run and the conversion of lossless tracks: the run
// decides which tracks to convert, the converter runs the external tools.
#pragma once

#include <string>

#include "engine/run_display.h"
#include "platform/text_file.h"

namespace korvane {

enum class TrackKind { kFlac, kOgg, kApe };

class TrackConverter {
 public:
  virtual ~TrackConverter() = default;
  TrackConverter() = default;
  TrackConverter(const TrackConverter&) = delete;
  TrackConverter& operator=(const TrackConverter&) = delete;

  // Converts ⟨input_root⟩⟨entry⟩ into ⟨output_root⟩⟨stem of entry⟩.mp3, where
  // `entry` is a relative entry. Pumps `display` after each tool. Returns
  // false when a tool ran but failed or wrote no output; whatever the encoder
  // left at the output path is then gone. Throws the tool-start error when a
  // tool cannot be started, after writing its "Impossible: " line to `log`.
  virtual bool Convert(TrackKind kind, const std::string& input_root,
                       const std::string& output_root, const std::string& entry, TextWriter& log,
                       RunDisplay& display) = 0;
};

}  // namespace korvane
