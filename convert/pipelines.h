// The conversion pipelines: a lossless track becomes an MP3 file through two
// external tools, its format's decoder into Temp.wav in the program folder
// and the LAME encoder from Temp.wav into the output tree.
#pragma once

#include <functional>
#include <string>

#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text_file.h"

namespace korvane {

// What a pipeline works with. The references must outlive the call.
struct ConversionContext {
  std::string program_folder;  // ends in the path separator; the tools sit below it
  std::string input_root;      // folder roots, ending in the separator
  std::string output_root;
  TextWriter& log;             // the open run log
  std::function<void()> pump;  // handles waiting window events
  FileSystem& fs;
  ProcessRunner& runner;
};

// Each converts ⟨input_root⟩⟨entry⟩, where `entry` is a relative entry such as
// "Artist/Album/01 Song.flac", into ⟨output_root⟩⟨stem⟩.mp3, ⟨stem⟩ being the
// entry cut before its last "." (its folder part kept). The output file's
// folder must exist.
//
// A Temp.wav left in the program folder is deleted before the decoder starts
// (the FLAC tool will not overwrite one). Pumps after each tool that ran.
// Returns true when both tools ended with status 0 and each left its output.
// Returns false when the decoder fails (status not 0, or no Temp.wav): the
// encoder is then not started. Returns false when the encoder fails or
// leaves no output file: whatever it left at the output path is deleted, so
// the next run converts the track again. Temp.wav is deleted after the tools
// ran, whatever their outcome (a failed delete is not reported).
//
// Throws ToolStartError, after its "Impossible: " line in `log`, when a tool
// cannot be started; when that is the encoder, Temp.wav stays. Throws
// IoError when the log cannot be written.
bool DoFlac(const ConversionContext& context, const std::string& entry);
bool DoOgg(const ConversionContext& context, const std::string& entry);
bool DoApe(const ConversionContext& context, const std::string& entry);

}  // namespace korvane
