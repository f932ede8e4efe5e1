// The tool runner and its one failure, a tool that cannot be started.
#include "convert/tool_runner.h"

#include <optional>

namespace korvane {

namespace {

[[noreturn]] void NotStarted(const CommandLine& command, TextWriter& log) {
  const std::string text = "Impossible: \"" + command.Text() + "\"";
  log.WriteLine(text);  // an IoError here wins over the start error
  throw ToolStartError(text);
}

}  // namespace

int ExecuteWait(const CommandLine& command, ProcessRunner& runner, TextWriter& log,
                const HeldFile* handed) {
  const std::optional<int> status = runner.RunAndWait(command.arguments(), handed);
  if (!status) NotStarted(command, log);
  return *status;
}

PipedExitStatuses ExecutePiped(const CommandLine& producer, const CommandLine& consumer,
                               StoppableProcessRunner& runner, TextWriter& log,
                               const HeldFile* handed) {
  const PipedStatuses statuses =
      runner.RunPipedAndWait(producer.arguments(), consumer.arguments(), handed);
  if (!statuses.producer) NotStarted(producer, log);
  if (!statuses.consumer) NotStarted(consumer, log);
  return {*statuses.producer, *statuses.consumer};
}

}  // namespace korvane
