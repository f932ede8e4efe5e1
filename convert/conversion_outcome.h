// What became of converting one track into an MP3: the one answer of the
// conversion pipelines and of the engine's TrackConverter seam. Header only,
// so the engine can name it without linking the conversion code.
#pragma once

namespace korvane {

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
  kConverted,            // the MP3 is in place, carrying the source's tags
  kConvertedWithoutTags  // the MP3 is in place, but the source's tags could not be copied
};

}  // namespace korvane
