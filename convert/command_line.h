// The command line of an external tool: the argument vector the tool
// receives, and the text the run log and the tool-start error show for it.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace korvane {

class CommandLine {
 public:
  // Appends an argument shown in double quotes (a path) or as it is (an
  // option). The tool receives `text` unchanged either way, except that on
  // Windows a path that the system would not read as written reaches it in
  // its long-path form (see ProcessRunner::RunAndWait); the command line
  // that starts it quotes the same way.
  CommandLine& Quoted(std::string text);
  CommandLine& Plain(std::string text);

  const std::vector<ProgramArgument>& arguments() const { return arguments_; }

  // The texts of the arguments in order, the tool's path first.
  std::vector<std::string> Argv() const;

  // The arguments separated by one blank, each quoted one between double
  // quotes: "/opt/Conv/FLAC/flac" -d "/music/01.flac" -o "/opt/Conv/Temp.wav".
  // Nothing inside an argument is escaped, so the text is for people to read
  // (the run log); only arguments() says exactly what the tool gets.
  std::string Text() const;

 private:
  std::vector<ProgramArgument> arguments_;
};

}  // namespace korvane
