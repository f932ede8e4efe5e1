// The tool runner and its one failure, a tool that cannot be started.
#include "convert/tool_runner.h"

#include <optional>

namespace korvane {

namespace {

[[noreturn]] void NotStarted(const CommandLine& command) { throw ToolStartError(command.Text()); }

}  // namespace

int ExecuteWait(const CommandLine& command, ProcessRunner& runner, const HeldFile* handed) {
  const std::optional<int> status = runner.RunAndWait(command.arguments(), handed);
  // The optional may be read on the next line only because NotStarted never returns, so an empty
  // status always leaves by the exception.
  if (!status) NotStarted(command);
  return *status;
}

PipedExitStatuses ExecutePiped(const CommandLine& producer, const CommandLine& consumer,
                               StoppableProcessRunner& runner, const HeldFile* handed) {
  const PipedStatuses statuses =
      runner.RunPipedAndWait(producer.arguments(), consumer.arguments(), handed);
  // The producer is tested first: when it cannot start, the consumer has no status either, and the
  // other order would name the wrong tool.
  if (!statuses.producer) NotStarted(producer);
  if (!statuses.consumer) NotStarted(consumer);
  return {*statuses.producer, *statuses.consumer};
}

}  // namespace korvane
