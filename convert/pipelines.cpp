// The conversion pipeline of every converted kind, and the command lines
// that its row of the table of track kinds gives.
#include "convert/pipelines.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "convert/command_line.h"
#include "convert/mirror_update.h"
#include "convert/tool_runner.h"
#include "convert/tools.h"

namespace korvane {
namespace {

std::string ToolPath(const ConversionContext& c, std::string_view tool) {
  return c.tools_folder + std::string(tool);
}

std::string TempWav(const std::string& folder) { return folder + std::string(kTempWav); }

// A file that the pipeline made in the output tree (HeldFile): deleted on
// every way out, unless it has been handed on to be put in place.
class OwnFile {
 public:
  OwnFile(FileSystem& fs, std::unique_ptr<HeldFile> file)
      : fs_(fs), file_(std::move(file)), path_(file_->path()) {}
  OwnFile(const OwnFile&) = delete;
  OwnFile& operator=(const OwnFile&) = delete;
  ~OwnFile() {
    if (path_.empty()) return;
    file_.reset();  // closed first: Windows deletes only a closed file
    fs_.DeleteFile(path_);
  }

  HeldFile& held() { return *file_; }
  const std::string& path() const { return path_; }
  // What a tool's failed write into it comes to: kDiskFull when it failed
  // for want of room, which no exit status tells.
  ConversionOutcome Failure() {
    return file_->OutOfRoom() ? ConversionOutcome::kDiskFull : ConversionOutcome::kFailed;
  }
  // Closes the file and leaves it to the caller, by the path returned.
  std::string Keep() {
    file_.reset();
    return std::exchange(path_, std::string());
  }

 private:
  FileSystem& fs_;
  std::unique_ptr<HeldFile> file_;
  std::string path_;
};

ConversionOutcome FromFileOutcome(FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::kNameRefused:
      return ConversionOutcome::kNameRefused;
    case FileOutcome::kDiskFull:
      return ConversionOutcome::kDiskFull;
    case FileOutcome::kDone:
    case FileOutcome::kFailed:
      break;
  }
  return ConversionOutcome::kFailed;
}

// Where a command line names the WAV file: its path, "-" for the pipe, or
// the name by which a tool reaches a WAV file of the conversion's own.
struct Wav {
  enum class Kind { kPiped, kTempWav, kOwn };
  Kind kind = Kind::kTempWav;
  std::string path;      // Temp.wav, or the own file's path
  std::string for_tool;  // what the decoder's command line names

  void AddTo(CommandLine& cmd) const {
    if (kind == Kind::kPiped) {
      cmd.Plain(std::string(kStandardStream));
    } else {
      cmd.Quoted(for_tool);
    }
  }
};

// A decoder's command line from its row's template, once it is known where
// its WAV stream goes: "{input}" and "{wav}" are the paths, every other word
// is an option.
CommandLine Decoder(const ConversionContext& c, const DecoderTool& tool,
                    const std::string& input_file, const Wav& wav) {
  CommandLine cmd;
  cmd.Quoted(ToolPath(c, tool.tool));
  std::string_view rest = tool.arguments;
  while (!rest.empty()) {
    const std::size_t blank = rest.find(' ');
    const std::string_view word = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    if (word == "{input}") {
      cmd.Quoted(input_file);
    } else if (word == "{wav}") {
      wav.AddTo(cmd);
    } else {
      cmd.Plain(std::string(word));
    }
  }
  return cmd;
}

// "<lame>" -m j -p -q 0 -V <quality> --vbr-new "<WAV>" "<output>"
CommandLine Encoder(const ConversionContext& c, std::string_view quality, const Wav& wav,
                    const HeldFile& output) {
  CommandLine cmd;
  cmd.Quoted(ToolPath(c, EncoderTool()))
      .Plain("-m")
      .Plain("j")
      .Plain("-p")
      .Plain("-q")
      .Plain("0")
      .Plain("-V")
      .Plain(std::string(quality))
      .Plain("--vbr-new");
  if (wav.kind == Wav::Kind::kPiped) {
    cmd.Plain(std::string(kStandardStream));
  } else {
    cmd.Quoted(wav.path);  // the encoder only reads it
  }
  cmd.Quoted(output.NameForTool());
  return cmd;
}

// Runs the decoder and the encoder into `part`: kConverted when both ended
// with status 0 (the file may still be empty), kFailed or kDiskFull when
// one failed. Whatever else they left is gone by then, `part` excepted.
ConversionOutcome RunTools(const ConversionContext& c, const DecoderTool& decoder,
                           const std::string& input_file, std::string_view quality, OwnFile& part) {
  Wav wav;
  if (c.pipe_runner != nullptr && decoder.pipes) {
    wav.kind = Wav::Kind::kPiped;
    const PipedExitStatuses ended =
        ExecutePiped(Decoder(c, decoder, input_file, wav), Encoder(c, quality, wav, part.held()),
                     *c.pipe_runner, &part.held());
    c.pump();
    // A decoder whose encoder died of a full disk ends by a broken pipe.
    if (ended.producer != 0 || ended.consumer != 0) return part.Failure();
    return ConversionOutcome::kConverted;
  }
  std::optional<OwnFile> own;
  if (c.own_wav) {
    FileSystem::HeldFileResult made = c.fs.CreateHeldFile(part.path());
    if (!made.file) return FromFileOutcome(made.outcome);
    own.emplace(c.fs, std::move(made.file));
    wav = {Wav::Kind::kOwn, own->path(), own->held().NameForTool()};
  } else {
    wav = {Wav::Kind::kTempWav, TempWav(c.temp_wav_folder), TempWav(c.temp_wav_folder)};
    c.fs.DeleteFile(wav.path);  // may be missing: nothing to report
  }
  const int decoded =
      ExecuteWait(Decoder(c, decoder, input_file, wav), c.runner, own ? &own->held() : nullptr);
  c.pump();
  if (decoded != 0 || !c.fs.FileExists(wav.path)) {
    // A partial WAV helps no one; an own one goes with `own`.
    if (own) return own->Failure();
    c.fs.DeleteFile(wav.path);
    return ConversionOutcome::kFailed;
  }
  const int encoded = ExecuteWait(Encoder(c, quality, wav, part.held()), c.runner, &part.held());
  c.pump();
  if (!own) c.fs.DeleteFile(wav.path);
  return encoded == 0 ? ConversionOutcome::kConverted : part.Failure();
}

ConversionOutcome RunPipeline(const ConversionContext& c, const TrackKindRow& row,
                              const std::string& input_file, const std::string& output_file) {
  // A FIFO, a socket or a device named like a track would keep a decoder
  // waiting for ever: no tool ever gets one.
  const auto input = c.fs.Attributes(input_file);
  if (input && (*input & attr::kDevice) != 0) return ConversionOutcome::kFailed;

  // The encoder's file, made by us and held while the tools write it: no
  // link planted in a shared folder is ever written through. It gets the
  // MP3's name only once it is whole; what a crash leaves under its
  // temporary name the next run deletes.
  FileSystem::HeldFileResult made = c.fs.CreateHeldFile(output_file);
  if (!made.file) return FromFileOutcome(made.outcome);
  OwnFile part(c.fs, std::move(made.file));
  // What the MP3 is stamped with is what the decoder is about to read: a
  // source replaced while the tools run leaves an MP3 older than it.
  const std::optional<SourceAsFound> found = FindSource(c.tags, c.fs, *row.tags, input_file);
  const std::string quality = c.quality ? std::to_string(*c.quality) : std::string(row.quality);
  const ConversionOutcome ran = RunTools(c, DecoderOf(row), input_file, quality, part);
  if (ran != ConversionOutcome::kConverted) return ran;
  // The tags (with the source's identity) and the source's time go in
  // before the rename, so the MP3 never stands under its name without them
  // when they could be copied; a write that failed part-way (a full disk)
  // leaves a file that must not become the MP3.
  const TagOutcome tagged =
      FinishConvertedMp3(c.tags, c.fs, *row.tags, input_file, part.held(), found);
  if (tagged == TagOutcome::kDamaged) return part.Failure();
  c.fs.TakePermissions(input_file, part.path());
  return PlaceConverted(c.fs, part.Keep(), output_file, tagged == TagOutcome::kCopied);
}

}  // namespace

ConversionOutcome PlaceConverted(FileSystem& fs, const std::string& part,
                                 const std::string& output_file, bool tagged) {
  const FileOutcome placed = fs.ReplaceFile(part, output_file);
  if (placed == FileOutcome::kDone) {
    return tagged ? ConversionOutcome::kConverted : ConversionOutcome::kConvertedWithoutTags;
  }
  fs.DeleteFile(part);
  return FromFileOutcome(placed);
}

ConversionOutcome ConvertTrack(TrackKind kind, const ConversionContext& context,
                               const std::string& input_file, const std::string& output_file) {
  const TrackKindRow& row = RowOf(kind);
  if (!row.converted) return ConversionOutcome::kFailed;
  return RunPipeline(context, row, input_file, output_file);
}

ConversionOutcome DoFlac(const ConversionContext& context, const std::string& input_file,
                         const std::string& output_file) {
  return ConvertTrack(TrackKind::kFlac, context, input_file, output_file);
}

ConversionOutcome DoOgg(const ConversionContext& context, const std::string& input_file,
                        const std::string& output_file) {
  return ConvertTrack(TrackKind::kOgg, context, input_file, output_file);
}

ConversionOutcome DoApe(const ConversionContext& context, const std::string& input_file,
                        const std::string& output_file) {
  return ConvertTrack(TrackKind::kApe, context, input_file, output_file);
}

void DiscardTempWav(FileSystem& fs, const std::string& temp_wav_folder) {
  fs.DeleteFile(TempWav(temp_wav_folder));
}

}  // namespace korvane
