// The three conversion pipelines and their command lines.
#include "convert/pipelines.h"

#include <string>

#include "convert/command_line.h"
#include "convert/mirror_update.h"
#include "convert/tool_runner.h"
#include "convert/tools.h"

namespace korvane {
namespace {

std::string ToolPath(const ConversionContext& c, std::string_view tool) {
  return c.tools_folder + std::string(tool);
}

std::string TempWav(const std::string& temp_wav_folder) {
  return temp_wav_folder + std::string(kTempWav);
}

std::string TempWav(const ConversionContext& c) {
  return c.temp_wav.empty() ? TempWav(c.temp_wav_folder) : c.temp_wav;
}

// Where a command line names the WAV file: its path, or "-" for the pipe.
struct Wav {
  std::string path;  // empty when piped

  static Wav For(const ConversionContext& c, bool tool_pipes) {
    if (c.pipe_runner != nullptr && tool_pipes) return {};
    return {TempWav(c)};
  }
  bool piped() const { return path.empty(); }
  void AddTo(CommandLine& cmd) const {
    if (piped()) {
      cmd.Plain(std::string(kStandardStream));
    } else {
      cmd.Quoted(path);
    }
  }
};

// "<lame>" -m j -p -q 0 -V <quality> --vbr-new "<Temp.wav>" "<output>"
CommandLine Encoder(const ConversionContext& c, const char* quality, const Wav& wav,
                    const std::string& output) {
  CommandLine cmd;
  cmd.Quoted(ToolPath(c, Tools().lame))
      .Plain("-m")
      .Plain("j")
      .Plain("-p")
      .Plain("-q")
      .Plain("0")
      .Plain("-V")
      .Plain(quality)
      .Plain("--vbr-new");
  wav.AddTo(cmd);
  cmd.Quoted(output);
  return cmd;
}

// Runs the decoder and the encoder into `part`; true when both ended with
// status 0 and `part` exists. Whatever else they left is gone by then,
// `part` excepted.
bool RunTools(const ConversionContext& c, const CommandLine& decoder, const char* quality,
              const Wav& wav, const std::string& part) {
  if (wav.piped()) {
    const PipedExitStatuses ended =
        ExecutePiped(decoder, Encoder(c, quality, wav, part), *c.pipe_runner);
    c.pump();
    return ended.producer == 0 && ended.consumer == 0 && c.fs.FileExists(part);
  }
  c.fs.DeleteFile(wav.path);  // may be missing: nothing to report
  const int decoded = ExecuteWait(decoder, c.runner);
  c.pump();
  if (decoded != 0 || !c.fs.FileExists(wav.path)) {
    c.fs.DeleteFile(wav.path);  // a partial WAV helps no one
    return false;
  }
  const int encoded = ExecuteWait(Encoder(c, quality, wav, part), c.runner);
  c.pump();
  c.fs.DeleteFile(wav.path);
  return encoded == 0 && c.fs.FileExists(part);
}

ConversionOutcome RunPipeline(const ConversionContext& c, const CommandLine& decoder,
                              const Wav& wav, const char* quality, TagSource source_kind,
                              const std::string& input_file, const std::string& output_file) {
  // A FIFO, a socket or a device named like a track would keep a decoder
  // waiting for ever: no tool ever gets one.
  const auto input = c.fs.Attributes(input_file);
  if (input && (*input & attr::kDevice) != 0) return ConversionOutcome::kFailed;

  // The encoder's file gets the MP3's name only once it is whole; what a
  // crash leaves under the temporary name the next run deletes.
  const std::string part = TemporarySibling(output_file);
  if (!RunTools(c, decoder, quality, wav, part)) {
    c.fs.DeleteFile(part);  // may be missing: nothing to report
    return ConversionOutcome::kFailed;
  }
  // The tags go in before the rename, so the MP3 never stands under its name
  // without them when they could be copied.
  const bool tagged = FinishConvertedMp3(c.tags, c.fs, source_kind, input_file, part);
  return PlaceConverted(c.fs, part, output_file, tagged);
}

}  // namespace

ConversionOutcome PlaceConverted(FileSystem& fs, const std::string& part,
                                 const std::string& output_file, bool tagged) {
  const FileOutcome placed = fs.ReplaceFile(part, output_file);
  if (placed == FileOutcome::kDone) {
    return tagged ? ConversionOutcome::kConverted : ConversionOutcome::kConvertedWithoutTags;
  }
  fs.DeleteFile(part);
  return placed == FileOutcome::kNameRefused ? ConversionOutcome::kNameRefused
                                             : ConversionOutcome::kFailed;
}

ConversionOutcome DoFlac(const ConversionContext& context, const std::string& input_file,
                         const std::string& output_file) {
  const Wav wav = Wav::For(context, Tools().flac_pipes);
  CommandLine decoder;
  decoder.Quoted(ToolPath(context, Tools().flac)).Plain("-d").Quoted(input_file).Plain("-o");
  wav.AddTo(decoder);
  return RunPipeline(context, decoder, wav, "0", TagSource::kFlac, input_file, output_file);
}

ConversionOutcome DoOgg(const ConversionContext& context, const std::string& input_file,
                        const std::string& output_file) {
  const Wav wav = Wav::For(context, Tools().oggdec_pipes);
  CommandLine decoder;
  decoder.Quoted(ToolPath(context, Tools().oggdec))
      .Plain(std::string(Tools().oggdec_output_option));
  wav.AddTo(decoder);
  decoder.Quoted(input_file);
  return RunPipeline(context, decoder, wav, "1", TagSource::kOgg, input_file, output_file);
}

ConversionOutcome DoApe(const ConversionContext& context, const std::string& input_file,
                        const std::string& output_file) {
  const Wav wav = Wav::For(context, Tools().mac_pipes);
  CommandLine decoder;
  decoder.Quoted(ToolPath(context, Tools().mac)).Quoted(input_file);
  wav.AddTo(decoder);
  decoder.Plain("-d");
  return RunPipeline(context, decoder, wav, "0", TagSource::kApe, input_file, output_file);
}

void DiscardTempWav(FileSystem& fs, const std::string& temp_wav_folder) {
  fs.DeleteFile(TempWav(temp_wav_folder));
}

}  // namespace korvane
