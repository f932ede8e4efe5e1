// The conversion pipeline: a track of a converted kind becomes an MP3 file
// through two external tools, its kind's decoder (its row of the table of
// track kinds, convert/track_kinds.h) into Temp.wav (or a WAV file of the
// conversion's own) and the LAME encoder from it into the output tree, or
// the decoder straight into the encoder through a pipe.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "convert/conversion_outcome.h"
#include "convert/tags.h"
#include "convert/track_kinds.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/stoppable_process.h"

namespace korvane {

// What a pipeline works with. The references must outlive the call.
struct ConversionContext {
  // Both end in the path separator, and both are the program folder but in
  // an installed copy (ProgramPlaces).
  std::string tools_folder;     // the tools sit below it
  std::string temp_wav_folder;  // Temp.wav sits in it
  std::function<void()> pump;   // handles waiting window events
  FileSystem& fs;
  ProcessRunner& runner;
  TagCopier& tags;  // carries the source's tags into the encoder's file
  // Set when a conversion must not use Temp.wav, which the window's runs
  // share (conversions that run at once, a run beside a window): a decoder
  // that writes a WAV file writes one of its own beside the output instead,
  // made as the encoder's file is (a held file, see
  // FileSystem::CreateHeldFile), and deleted after the encoder.
  bool own_wav = false;
  // When set, a decoder that can (DecoderTool::pipes) writes the WAV stream
  // straight into the encoder through a pipe run by it, and no WAV file is
  // written at all; `runner` then serves the other decoders only. Null:
  // every decoder writes its WAV file (the window's command lines).
  StoppableProcessRunner* pipe_runner = nullptr;
  // LAME's variable bit rate level (-V, 0 the best to 9 the smallest) for
  // every track; unset, each kind's own from its row (the window's command
  // lines: 1 for Ogg Vorbis, 0 for the others).
  std::optional<int> quality = std::nullopt;
};

// ConvertTrack converts the track `input_file` of the converted kind `kind`
// into the MP3 file `output_file` (both absolute; the run names the output,
// see ConvertedEntry), with the decoder, LAME quality (-V) and tag source of
// its row; DoFlac, DoOgg and DoApe are it for their kinds. The output's
// folder must exist. A kind that is copied, not converted, gets kFailed and
// no tool.
//
// A Temp.wav left behind is deleted before the decoder starts (the FLAC
// tool will not overwrite one). The encoder writes to a file that the
// pipeline has made for it beside `output_file` (FileSystem::CreateHeldFile)
// and holds while the tools run, never to `output_file` itself: its command
// line names that file by HeldFile::NameForTool (on POSIX systems
// "/dev/fd/3", which it gets open), not by the template's output path. Only
// when the encoder ended with status 0 and left a non-empty file is that
// file put in place of `output_file` (FileSystem::ReplaceFile). So a crash,
// a kill or a failing encoder never leaves a partial MP3 at `output_file`,
// where it would count as the track's counterpart from then on. Pumps after
// each tool that ran. Between the encoder and the rename, `context.tags`
// copies the source's tags and identity into the encoder's file, which then
// gets the source's modification time, both as they were learnt just before
// the decoder started (FindSource, FinishConvertedMp3); a copy that
// fails costs the tags only, never the track, but a copy that left the file
// no longer whole (TagOutcome::kDamaged) fails the conversion.
// `input_file` must be a regular file (a link to one will do): a FIFO, a
// socket or a device (attr::kDevice) is never handed to a decoder, which
// would wait on it for ever; the result is kFailed at once, no tool started
// and Temp.wav untouched.
// Returns kConverted when both tools ended with status 0, the encoder's file
// is not empty, the tags were copied and the MP3 is in place;
// kConvertedWithoutTags when all that holds but the copy of the tags
// failed. Returns kFailed when the decoder fails (status not 0, or no
// Temp.wav): the encoder is then not started. Returns kFailed when the
// encoder fails or leaves an empty file, when the tag copy damaged the file,
// or when the file cannot be put in place (`output_file` is a folder or
// read-only), and kNameRefused when the output's file system refuses the
// name `output_file` (ReplaceFile says so) or the encoder's file cannot be
// made in its folder (a folder path too long): the encoder's file is
// deleted and `output_file` is left as it was. Returns kDiskFull in place of
// kFailed when the output has no room: the encoder's (or the own WAV) file
// cannot be made or put in place for want of room, or a tool that wrote
// into the output failed, or the tag copy damaged the file, and
// HeldFile::OutOfRoom then says that it is full. No tags are copied for an
// encoder that failed. Temp.wav is deleted after the tools ran, whatever
// their outcome (a failed delete is not reported).
//
// Through a pipe (`pipe_runner`), the same holds with "-" in place of the
// WAV file's path in both command lines, with no WAV file and one pump once
// both tools have ended: the decoder fails when its status is not 0 (what
// the encoder made of the part it read is deleted), and so does the
// encoder, whatever the decoder did.
//
// Throws ToolStartError (convert/conversion_outcome.h) when a tool cannot be
// started; the encoder's file and an own WAV file are deleted first. When
// that is the encoder, Temp.wav stays (the next run deletes it, see
// DiscardTempWav), and through a pipe the decoder is stopped and nothing
// stays.
ConversionOutcome ConvertTrack(TrackKind kind, const ConversionContext& context,
                               const std::string& input_file, const std::string& output_file);
ConversionOutcome DoFlac(const ConversionContext& context, const std::string& input_file,
                         const std::string& output_file);
ConversionOutcome DoOgg(const ConversionContext& context, const std::string& input_file,
                        const std::string& output_file);
ConversionOutcome DoApe(const ConversionContext& context, const std::string& input_file,
                        const std::string& output_file);

// The last step of a pipeline: puts the encoder's finished file `part`
// (tagged, or not when the copy of its tags failed) in place of
// `output_file` with FileSystem::ReplaceFile. kConverted or
// kConvertedWithoutTags when it stands there; else `part` is deleted and the
// result is kNameRefused when the output's file system refuses the name,
// kDiskFull when it has no room, kFailed for every other failure.
ConversionOutcome PlaceConverted(FileSystem& fs, const std::string& part,
                                 const std::string& output_file, bool tagged);

// Deletes a Temp.wav that a conversion cut short left in `temp_wav_folder`
// (a crash between a decoder and the end of its pipeline). Nothing is
// reported, whether there was one or not.
void DiscardTempWav(FileSystem& fs, const std::string& temp_wav_folder);

}  // namespace korvane
