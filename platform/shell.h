// The shell service: open a document with the program the desktop associates
// with its type (the run log, at the end of a run).
#pragma once

#include <memory>
#include <string>

namespace korvane {

class Shell {
 public:
  virtual ~Shell() = default;
  Shell() = default;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Asks the desktop to open `path` with its default program, shown restored.
  // Returns at once; the outcome is not reported (nothing to do about it).
  virtual void OpenDocument(const std::string& path) = 0;
};

// The desktop's shell of this platform (xdg-open on Linux, started detached).
std::unique_ptr<Shell> CreateNativeShell();

}  // namespace korvane
