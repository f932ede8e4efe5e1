// korvane-sync: the window's synchronisation from the command line, with up
// to N conversions at once. Same engine, conversion and tools as the window,
// with the same places for its files; no settings file.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cli/sync_command.h"
#include "engine/sync_run.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/program_arguments.h"
#include "platform/program_folder.h"
#include "platform/program_places.h"

namespace korvane::cli {
namespace {

// A folder root as the engine takes it: absolute, ending in the separator.
// Throws std::system_error for a text that names no path.
std::string FolderRoot(const std::string& folder) {
  return WithTrailingSeparator(AbsolutePath(folder));
}

// True when the file `log` (absolute) lies in the output tree `output` (a
// root). Compared as the system resolves both, so that neither a link to the
// output nor a name written in another case (on Windows) hides it; where
// either folder does not exist, as the texts stand.
bool InsideOutput(const std::string& log, const std::string& output) {
  const std::unique_ptr<FileSystem> fs = CreateNativeFileSystem();
  const std::optional<std::string> folder = fs->CanonicalPath(std::string(FolderPart(log)));
  const std::optional<std::string> root = fs->CanonicalPath(output);
  if (!folder || !root) return log.starts_with(output);
  return WithTrailingSeparator(*folder).starts_with(WithTrailingSeparator(*root));
}

std::size_t Cores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace
}  // namespace korvane::cli

int main(int argc, char** argv) {
  using namespace korvane;       // NOLINT(google-build-using-namespace)
  using namespace korvane::cli;  // NOLINT(google-build-using-namespace)
  SyncOptions o;
  o.jobs = Cores();
  CLI::App app(
      "Makes OUTPUT_FOLDER an MP3 mirror of the music collection in INPUT_FOLDER: removes "
      "what the input lacks, creates the missing folders, copies MP3 and WMA tracks and "
      "converts FLAC, Ogg Vorbis and Monkey's Audio tracks to MP3 with the program's tools.\n"
      "Exit status: 0 all done, 1 some items failed, 2 bad usage or a refused run, 3 the run "
      "ended on an error, 130 interrupted.",
      "korvane-sync");
  app.add_option("INPUT_FOLDER", o.input, "The music collection")->required();
  app.add_option("OUTPUT_FOLDER", o.output, "The MP3 mirror (an existing folder)")->required();
  app.add_option("-j,--jobs", o.jobs, "Tracks converted at once (default: the number of cores)")
      ->check(CLI::PositiveNumber);
  app.add_option("--log", o.log,
                 "The run log (default: logfile.txt in the program folder, or in the user's log "
                 "folder when the program may not write there)");
  app.add_flag("-n,--dry-run", o.dry_run,
               "Show what would be removed, created, deleted and transferred; change nothing");
  app.add_flag("-u,--update", o.update,
               "Also bring up to date each track whose source is newer than its MP3 or copy (by "
               "more than 2 s; exactly one hour counts as none, for FAT drives): copied again, "
               "converted again, or only its tags rewritten when the audio is the same");
  app.add_flag("-y,--yes", o.yes,
               "Answer OK when the input folder is empty: the output folder is emptied");
  app.set_version_flag("--version", std::string("korvane-sync ") + KORVANE_VERSION);
  // "/x" is a path here, as on POSIX systems, not a Windows-style option.
  app.allow_windows_style_options(false);
  try {
    // The texts in UTF-8 (on Windows from the UTF-16 command line, not the
    // ANSI code page's argv), reversed after the program's name, as the
    // parser takes them.
    std::vector<std::string> args = ProgramArguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    std::reverse(args.begin(), args.end());
    app.parse(std::move(args));
  } catch (const CLI::ParseError& e) {
    // --help and --version end here with status 0; a usage error with 2.
    return app.exit(e) == 0 ? kDone : kUsage;
  }

  ProgramPlaces places;
  try {
    places = FindProgramPlaces(ProgramFolder());
  } catch (const std::exception& e) {
    WriteText(stderr, std::string("Error: ") + e.what() + "\n");
    return kHardError;
  }
  if (o.log.empty()) {
    o.log = places.log + Synchronizer::kLogName;
    // The user's folder for logs may not be there yet; one that cannot be
    // made shows as the log's failure.
    if (!o.dry_run) MakeUserFolder(places.log);
  }
  if (!o.dry_run && o.jobs == 1) MakeUserFolder(places.temp_wav);
  try {
    o.input = FolderRoot(o.input);
    o.output = FolderRoot(o.output);
    o.log = AbsolutePath(o.log);
  } catch (const std::system_error& e) {
    WriteText(stderr, std::string("A folder or file name is not a path: ") + e.what() + "\n");
    return kUsage;
  }
  // Stage 4 would take a log in the output tree for a file without a source.
  if (InsideOutput(o.log, o.output)) {
    WriteText(stderr, "The run log must not be inside the output folder: " + o.log + "\n");
    return kUsage;
  }
  return RunSync(o, places, stdout, stderr, StandardErrorIsTerminal());
}
