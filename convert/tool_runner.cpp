// The tool runner and its one failure, a tool that cannot be started.
#include "convert/tool_runner.h"

#include <optional>

namespace korvane {

int ExecuteWait(const CommandLine& command, ProcessRunner& runner, TextWriter& log) {
  const std::optional<int> status = runner.RunAndWait(command.arguments());
  if (status) return *status;
  const std::string text = "Impossible: \"" + command.Text() + "\"";
  log.WriteLine(text);  // an IoError here wins over the start error
  throw ToolStartError(text);
}

}  // namespace korvane
