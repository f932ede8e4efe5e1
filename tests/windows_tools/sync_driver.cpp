// A whole synchronisation run without a window, for the Windows end-to-end
// test under Wine: the engine, the conversion pipelines and the native
// services of the system, with the tools of the folder this program sits in.
// usage: korvane_sync_driver INPUT_ROOT OUTPUT_ROOT   (roots end in "\")
// Ends with 0 when the run completed and showed no message; otherwise prints
// what went wrong and ends with 1.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/pipeline_converter.h"
#include "engine/sync_run.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/program_arguments.h"
#include "platform/program_folder.h"
#include "platform/shell.h"
#include "tests/support/recording_display.h"

namespace {

class NoShell : public korvane::Shell {
 public:
  void OpenDocument(const std::string& /*path*/) override {}
};

int Run(const std::vector<std::string>& args) {
  const std::string program_folder = korvane::ProgramFolder();
  const auto fs = korvane::CreateNativeFileSystem();
  const auto runner = korvane::CreateNativeProcessRunner();
  korvane::PipelineConverter converter(*fs, *runner, program_folder, program_folder);
  korvane::testing::RecordingDisplay display;
  display.record_pumps = false;
  display.confirm_answers = {false};  // the log is not opened at the end
  NoShell shell;
  korvane::Synchronizer sync(korvane::RunServices{*fs, display, converter, shell, program_folder});
  const korvane::RunResult result = sync.Run(args[1], args[2]);
  for (const std::string& message : display.messages) {
    std::fprintf(stderr, "message: %s\n", message.c_str());
  }
  if (result.outcome != korvane::RunOutcome::kCompleted) {
    std::fprintf(stderr, "the run did not complete: %s\n", result.message.c_str());
    return 1;
  }
  return display.messages.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = korvane::ProgramArguments(argc, argv);
  if (args.size() != 3) {
    std::fputs("usage: korvane_sync_driver INPUT_ROOT OUTPUT_ROOT\n", stderr);
    return 2;
  }
  try {
    return Run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the run ended with an error: %s\n", e.what());
    return 1;
  }
}
