// The tool runner: starts one external tool from its command line, or a
// decoder and an encoder joined by a pipe, and waits until they have ended.
// The only place where conversion starts a program.
#pragma once

#include <stdexcept>
#include <string>

#include "convert/command_line.h"
#include "platform/process.h"
#include "platform/stoppable_process.h"
#include "platform/text_file.h"

namespace korvane {

// A tool that cannot be started at all: its file is missing, is not a
// program, or may not be run. The message is the run log's line for it,
// Impossible: "<command line text>". Nothing catches it on the way up: it
// ends the run where it stands.
class ToolStartError : public std::runtime_error {
 public:
  explicit ToolStartError(const std::string& message) : std::runtime_error(message) {}
};

// Runs `command` through `runner` and waits, without a time limit, until the
// tool has ended; returns its exit status (128 + the signal number when a
// signal ended it). `handed` is the file that the tool writes, or null (see
// ProcessRunner::RunAndWait). When it cannot be started, writes the one line
//   Impossible: "<command.Text()>"
// to `log` and then throws ToolStartError with the same text; when writing
// that line fails, the writer's IoError is thrown instead.
int ExecuteWait(const CommandLine& command, ProcessRunner& runner, TextWriter& log,
                const HeldFile* handed = nullptr);

struct PipedExitStatuses {
  int producer;
  int consumer;
};

// Runs `producer` and `consumer` at once through `runner`, the producer's
// standard output feeding the consumer's standard input
// (StoppableProcessRunner::RunPipedAndWait), the consumer with the file
// `handed` (or none), and returns both exit statuses.
// When one cannot be started, writes its Impossible line, as ExecuteWait
// does, and throws ToolStartError with that text: the producer's when it
// cannot start (the consumer is then never started), else the consumer's
// (the producer was started, and stopped). When writing the line fails, the
// writer's IoError is thrown instead.
PipedExitStatuses ExecutePiped(const CommandLine& producer, const CommandLine& consumer,
                               StoppableProcessRunner& runner, TextWriter& log,
                               const HeldFile* handed = nullptr);

}  // namespace korvane
