// The tool runner: starts one external tool from its command line, or a
// decoder and an encoder joined by a pipe, and waits until they have ended.
// The only place where conversion starts a program.
#pragma once

#include <string>

#include "convert/command_line.h"
#include "convert/conversion_outcome.h"
#include "platform/process.h"
#include "platform/stoppable_process.h"

namespace korvane {

// Runs `command` through `runner` and waits, without a time limit, until the
// tool has ended; returns its exit status (128 + the signal number when a
// signal ended it). `handed` is the file that the tool writes, or null (see
// ProcessRunner::RunAndWait). Throws ToolStartError for command.Text() when
// it cannot be started.
int ExecuteWait(const CommandLine& command, ProcessRunner& runner,
                const HeldFile* handed = nullptr);

struct PipedExitStatuses {
  int producer;
  int consumer;
};

// Runs `producer` and `consumer` at once through `runner`, the producer's
// standard output feeding the consumer's standard input
// (StoppableProcessRunner::RunPipedAndWait), the consumer with the file
// `handed` (or none), and returns both exit statuses. When one cannot be
// started, throws ToolStartError for it: the producer's when it cannot
// start (the consumer is then never started), else the consumer's (the
// producer was started, and stopped).
PipedExitStatuses ExecutePiped(const CommandLine& producer, const CommandLine& consumer,
                               StoppableProcessRunner& runner, const HeldFile* handed = nullptr);

}  // namespace korvane
