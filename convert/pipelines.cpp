// The three conversion pipelines and their command lines.
#include "convert/pipelines.h"

#include <string>

#include "convert/command_line.h"
#include "convert/tool_runner.h"
#include "convert/tools.h"

namespace korvane {
namespace {

// The entry without its extension: cut before the last ".", wherever it is,
// as the run names the output file in its log.
std::string StemOf(const std::string& entry) {
  const std::size_t dot = entry.rfind('.');
  return dot == std::string::npos ? entry : entry.substr(0, dot);
}

std::string ToolPath(const ConversionContext& c, std::string_view tool) {
  return c.program_folder + std::string(tool);
}

std::string TempWav(const ConversionContext& c) { return c.program_folder + std::string(kTempWav); }

// "<lame>" -m j -p -q 0 -V <quality> --vbr-new "<Temp.wav>" "<output>"
CommandLine Encoder(const ConversionContext& c, const char* quality, const std::string& output) {
  CommandLine cmd;
  cmd.Quoted(ToolPath(c, Tools().lame))
      .Plain("-m")
      .Plain("j")
      .Plain("-p")
      .Plain("-q")
      .Plain("0")
      .Plain("-V")
      .Plain(quality)
      .Plain("--vbr-new")
      .Quoted(TempWav(c))
      .Quoted(output);
  return cmd;
}

std::string OutputFile(const ConversionContext& c, const std::string& entry) {
  return c.output_root + StemOf(entry) + ".mp3";
}

bool RunPipeline(const ConversionContext& c, const CommandLine& decoder, const char* quality,
                 const std::string& entry) {
  const std::string temp = TempWav(c);
  c.fs.DeleteFile(temp);  // may be missing: nothing to report

  const int decoded = ExecuteWait(decoder, c.runner, c.log);
  c.pump();
  if (decoded != 0 || !c.fs.FileExists(temp)) {
    c.fs.DeleteFile(temp);  // a partial WAV helps no one
    return false;
  }

  const std::string output = OutputFile(c, entry);
  const int encoded = ExecuteWait(Encoder(c, quality, output), c.runner, c.log);
  c.pump();
  c.fs.DeleteFile(temp);
  if (encoded == 0 && c.fs.FileExists(output)) return true;
  // A partial MP3 would count as the track's counterpart from now on and the
  // track would never be converted again.
  c.fs.DeleteFile(output);
  return false;
}

}  // namespace

bool DoFlac(const ConversionContext& context, const std::string& entry) {
  CommandLine decoder;
  decoder.Quoted(ToolPath(context, Tools().flac))
      .Plain("-d")
      .Quoted(context.input_root + entry)
      .Plain("-o")
      .Quoted(TempWav(context));
  return RunPipeline(context, decoder, "0", entry);
}

bool DoOgg(const ConversionContext& context, const std::string& entry) {
  CommandLine decoder;
  decoder.Quoted(ToolPath(context, Tools().oggdec))
      .Plain(std::string(Tools().oggdec_output_option))
      .Quoted(TempWav(context))
      .Quoted(context.input_root + entry);
  return RunPipeline(context, decoder, "1", entry);
}

bool DoApe(const ConversionContext& context, const std::string& entry) {
  CommandLine decoder;
  decoder.Quoted(ToolPath(context, Tools().mac))
      .Quoted(context.input_root + entry)
      .Quoted(TempWav(context))
      .Plain("-d");
  return RunPipeline(context, decoder, "0", entry);
}

}  // namespace korvane
