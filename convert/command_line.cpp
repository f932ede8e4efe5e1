// The command line of an external tool and its shown text.
#include "convert/command_line.h"

#include <cstddef>
#include <utility>

namespace korvane {

// The flag stored here changes what Text() shows; Argv() drops it. Returning *this lets calls
// chain, and their order is the argument order.
CommandLine& CommandLine::Quoted(std::string text) {
  arguments_.push_back(ProgramArgument{std::move(text), true});
  return *this;
}

CommandLine& CommandLine::Plain(std::string text) {
  arguments_.push_back(ProgramArgument{std::move(text), false});
  return *this;
}

std::vector<std::string> CommandLine::Argv() const {
  std::vector<std::string> argv;
  argv.reserve(arguments_.size());
  for (const ProgramArgument& a : arguments_) argv.push_back(a.text);
  return argv;
}

std::string CommandLine::Text() const {
  std::string text;
  for (std::size_t i = 0; i < arguments_.size(); ++i) {
    const ProgramArgument& a = arguments_[i];
    // The blank goes before each argument but the first, so an empty list gives an empty text.
    if (i > 0) text += ' ';
    // Quoted "a b" then Plain "-d" gives "a b" -d; an empty quoted argument still shows as "".
    if (a.quoted) {
      text += '"';
      text += a.text;
      text += '"';
    } else {
      text += a.text;
    }
  }
  return text;
}

}  // namespace korvane
