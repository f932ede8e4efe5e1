// The command line of an external tool: the argument vector the tool
// receives, and the text the run log and the tool-start error show for it.
#pragma once

#include <string>
#include <vector>

namespace korvane {

// One argument, and whether the shown text encloses it in double quotes.
struct CommandArgument {
  std::string text;
  bool quoted = false;
  friend bool operator==(const CommandArgument&, const CommandArgument&) = default;
};

class CommandLine {
 public:
  // Appends an argument shown in double quotes (a path) or as it is (an
  // option). The tool receives `text` unchanged either way.
  CommandLine& Quoted(std::string text);
  CommandLine& Plain(std::string text);

  const std::vector<CommandArgument>& arguments() const { return arguments_; }

  // The texts of the arguments in order, the tool's path first.
  std::vector<std::string> Argv() const;

  // The arguments separated by one blank, each quoted one between double
  // quotes: "/opt/Conv/FLAC/flac" -d "/music/01.flac" -o "/opt/Conv/Temp.wav".
  // Nothing inside an argument is escaped, so the text is for people to read;
  // only Argv() says exactly what the tool gets.
  std::string Text() const;

 private:
  std::vector<CommandArgument> arguments_;
};

}  // namespace korvane
