// korvane-sync: the window's synchronisation from the command line, with up
// to N conversions at once. Same engine, conversion and tools as the window,
// with the same places for its files; no settings file.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cli/profile.h"
#include "cli/sync_command.h"
#include "convert/track_kinds.h"
#include "engine/roots.h"
#include "engine/sync_run.h"
#include "platform/console.h"
#include "platform/file_bytes.h"
#include "platform/file_system.h"
#include "platform/io_error.h"
#include "platform/path.h"
#include "platform/program_arguments.h"
#include "platform/program_folder.h"
#include "platform/program_places.h"

namespace korvane::cli {
namespace {

// A refusal of the arguments: its message, and exit status 2.
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A folder root as the engine takes it: absolute, ending in the separator.
// `what` names the argument in the refusal of a text that names no path.
std::string FolderRoot(const std::string& folder, const std::string& what) {
  try {
    return WithTrailingSeparator(AbsolutePath(folder));
  } catch (const std::system_error&) {
    throw Refused(what + " is not a path: \"" + folder + "\"");
  }
}

// The number of jobs of --jobs: a whole number, at least 1, written in
// digits alone; every other text (empty, signed, a fraction, a word) gets
// the one refusal.
std::size_t Jobs(const std::string& text) {
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || text.find_first_not_of('0') == std::string::npos) {
    throw Refused("--jobs must be a whole number of at least 1: \"" + text + "\"");
  }
  std::size_t jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw Refused("--jobs is too large: " + text);
  }
  return jobs;
}

// LAME's level of --quality: one digit, 0 to 9.
int Quality(const std::string& text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') {
    throw Refused("--quality must be LAME's level, a whole number from 0 to 9: \"" + text + "\"");
  }
  return text[0] - '0';
}

// "--jobs=N" and "-j=N" as two arguments, "--jobs" and "N": the parser
// takes an empty text after "=" for no value at all and the next argument
// for it, so "--jobs=" would eat a folder. Nothing after "--" is touched.
std::vector<std::string> SplitJobs(std::vector<std::string> args) {
  std::vector<std::string> split;
  bool options = true;
  for (std::string& arg : args) {
    if (arg == "--") options = false;
    for (const std::string_view name : {"--jobs=", "-j="}) {
      if (options && arg.starts_with(name)) {
        split.emplace_back(name.substr(0, name.size() - 1));
        arg.erase(0, name.size());
        break;
      }
    }
    split.push_back(std::move(arg));
  }
  return split;
}

// Where the file `path` (absolute) is, or would be once created, as the
// system resolves it: the path itself with every link resolved when it
// exists; else its nearest folder that exists, resolved, followed by the
// rest of the text. So a link, "..", or a name written in another case on
// Windows cannot hide where a new file would go.
std::string Resolved(FileSystem& fs, const std::string& path) {
  std::string head = path;
  std::string rest;  // the names that do not exist yet, each after a separator
  while (true) {
    if (const std::optional<std::string> real = fs.CanonicalPath(head)) {
      const bool root = !real->empty() && real->back() == PathSeparator();
      return *real + (root && !rest.empty() ? rest.substr(1) : rest);
    }
    const std::string_view folder = FolderPart(head);
    if (folder.empty() || folder.size() == head.size()) return path;  // nothing of it exists
    rest = head.substr(folder.size() - 1) + rest;
    std::string parent(folder.substr(0, folder.size() - 1));
    // A root keeps its separator: "/", "D:\" ("D:" is a drive's current folder).
    if (parent.empty() || parent.back() == ':') parent.push_back(folder.back());
    head = std::move(parent);
  }
}

// True when `file` (resolved) lies in the tree of the folder root `root`,
// resolved as well.
bool Inside(FileSystem& fs, const std::string& file, const std::string& root) {
  const std::string folder = WithTrailingSeparator(Resolved(fs, root));
  return WithTrailingSeparator(file).starts_with(folder);
}

// Refuses a run log that would destroy or falsify what the run works on:
// one in the input tree (a track written over, or a new file that becomes
// an input file), one in the output tree (stage 4 would delete it as a file
// without a source), a folder, or a link that leads nowhere (the log would
// be created at its target, wherever that is). A device such as /dev/null
// (NUL on Windows) is fine. Opens nothing.
void CheckLog(const std::string& log, const std::string& input, const std::string& output) {
  const std::unique_ptr<FileSystem> fs = CreateNativeFileSystem();
  if (fs->FolderIdentity(log)) throw Refused("The run log is a folder: " + log);
  const std::optional<std::uint32_t> own = fs->Attributes(log);
  if (own && (*own & attr::kLink) != 0 && !fs->CanonicalPath(log)) {
    throw Refused("The run log is a link that leads nowhere: " + log);
  }
  const std::string resolved = Resolved(*fs, log);
  if (Inside(*fs, resolved, input)) {
    throw Refused("The run log must not be inside the input folder: " + log);
  }
  if (Inside(*fs, resolved, output)) {
    throw Refused("The run log must not be inside the output folder: " + log);
  }
}

// The formats of the window's kinds that are copied (or converted), as the
// help names them: "FLAC, Ogg Vorbis and Monkey's Audio".
std::string WindowFormats(bool converted) {
  std::vector<std::string_view> formats;
  for (const TrackKindRow& row : TrackKindRows()) {
    if (row.window && row.converted == converted) formats.push_back(row.format);
  }
  std::string text;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (i > 0) text += i + 1 == formats.size() ? " and " : ", ";
    text += formats[i];
  }
  return text;
}

// The kinds beyond the window's that --formats all takes, as the help names
// them: "ALAC and AAC (.m4a, .mp4), WavPack (.wv), ...", formats in the
// table's order, each with its extensions.
std::string OtherFormats() {
  std::vector<std::pair<std::string_view, std::string>> formats;
  for (const TrackKindRow& row : TrackKindRows()) {
    if (row.window) continue;
    const auto same = std::find_if(formats.begin(), formats.end(),
                                   [&row](const auto& f) { return f.first == row.format; });
    if (same == formats.end()) {
      formats.emplace_back(row.format, std::string(row.extension));
    } else {
      same->second += ", " + std::string(row.extension);
    }
  }
  std::string text;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (i > 0) text += i + 1 == formats.size() ? " and " : ", ";
    text += std::string(formats[i].first) + " (" + formats[i].second + ")";
  }
  return text;
}

// The keys a profile may set, as the help names them.
constexpr std::string_view kProfileKeys =
    "art, fat-names, formats, jobs, playlists, quality, update";

// One key of a profile: the command line's option of that name, and what a
// value of the profile does (throws Refused for a value it does not take).
struct ProfileKey {
  std::string_view key;
  const CLI::Option* option;
  std::function<void(const std::string&)> set;
};

// Sets, from the profile file `path`, every key of `keys` that the command
// line left unset. Throws Refused naming the file and the line for a file
// that cannot be read, a line that is not of the form, a key that is none of
// `keys`, and a value that its key does not take.
void ApplyProfile(const std::string& path, const std::vector<ProfileKey>& keys) {
  std::string absolute;
  try {
    absolute = AbsolutePath(path);
  } catch (const std::system_error&) {
    throw Refused("The profile is not a path: \"" + path + "\"");
  }
  const std::optional<std::string> text = CreateNativeFileBytes()->Read(absolute);
  if (!text) throw Refused("The profile cannot be read: " + path);
  std::vector<ProfileSetting> settings;
  try {
    settings = ParseProfile(*text);
  } catch (const ProfileError& e) {
    throw Refused("The profile " + path + ", " + e.what());
  }
  for (const ProfileSetting& s : settings) {
    const auto key = std::find_if(keys.begin(), keys.end(),
                                  [&s](const ProfileKey& k) { return k.key == s.key; });
    const std::string where = "The profile " + path + ", line " + std::to_string(s.line) + ": ";
    if (key == keys.end()) {
      throw Refused(where + s.key + " is no option a profile sets (" + std::string(kProfileKeys) +
                    ")");
    }
    if (key->option->count() > 0) continue;  // the command line wins
    try {
      key->set(s.value);
    } catch (const Refused& e) {
      throw Refused(where + s.key + ": " + e.what());
    }
  }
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
  std::string jobs;  // as given; checked once the places are known
  CLI::App app(
      "Makes OUTPUT_FOLDER an MP3 mirror of the music collection in INPUT_FOLDER: removes "
      "what the input lacks, creates the missing folders, copies " +
          WindowFormats(false) + " tracks and converts " + WindowFormats(true) +
          " tracks to MP3 with the program's tools.\n"
          "Exit status: 0 all done, 1 some items failed, 2 bad usage or a refused run, 3 the run "
          "ended on an error or another run is using the output folder, 130 interrupted.",
      "korvane-sync");
  app.add_option("INPUT_FOLDER", o.input, "The music collection")->required();
  app.add_option("OUTPUT_FOLDER", o.output, "The MP3 mirror (an existing folder)")->required();
  const CLI::Option* jobs_option =
      app.add_option("-j,--jobs", jobs, "Tracks converted at once (default: the number of cores)")
          ->type_name("N");
  app.add_option("--log", o.log,
                 "The run log (default: logfile.txt in the program folder, or in the user's log "
                 "folder when the program may not write there)")
      ->type_name("FILE");
  app.add_flag("-n,--dry-run", o.dry_run,
               "Show what would be removed, created, deleted and transferred; change nothing");
  const CLI::Option* update_option = app.add_flag(
      "-u,--update", o.update,
      "Also bring up to date each track whose source changed since its MP3 or copy was "
      "made (its time differs by more than 2 s, or is newer for a copy or an MP3 of an "
      "earlier version; one hour counts as none on FAT drives): copied again, converted "
      "again, or only its tags rewritten when the audio is the same");
  const CLI::Option* art_option = app.add_flag(
      "--art", o.art,
      "Also copy each folder's art (cover, folder, front or albumart*, as .jpg, .jpeg or "
      ".png) to the same place in the mirror, and again when its source is newer");
  const CLI::Option* playlists_option =
      app.add_flag("--playlists", o.playlists,
                   "Also write each .m3u and .m3u8 playlist to the same place in the mirror, its "
                   "entries pointing at the mirror's tracks, and again when its source is newer");
  const CLI::Option* fat_names_option =
      app.add_flag("--fat-names", o.fat_names,
                   "Give every output folder and file a name that FAT, exFAT and NTFS can hold: "
                   "\" * : < > ? \\ | and control characters become _, trailing dots and blanks "
                   "go, a device name such as CON gets a _ after it");
  std::string verify;  // as given; "true" for the flag alone
  app.add_flag("--verify", verify,
               "After the run, check every output track against its source: an MP3 must decode "
               "whole, be as long as its source and be made from its audio as it is now, a copy "
               "must be its source's bytes; logs each one damaged or stale (status 1), and with "
               "--update transfers them again. --verify=quick decodes only each MP3's header and "
               "last frames");
  std::string formats;
  const CLI::Option* formats_option =
      app.add_option("--formats", formats,
                     "all: also convert " + OtherFormats() +
                         " tracks to MP3 like FLAC, each decoded by the codec its file holds; a "
                         "lossy source converted to MP3 loses quality once more. Without it a run "
                         "takes the window's formats and says how many files of the others it "
                         "left out")
          ->type_name("WHICH")
          ->check(CLI::Validator(
              [](const std::string& which) {
                return which == "all" ? std::string() : "only all is known, not " + which;
              },
              ""));
  std::string quality;
  const CLI::Option* quality_option =
      app.add_option("--quality", quality,
                     "LAME's variable bit rate level for every converted track, 0 (the best, "
                     "about 245 kbit/s) to 9 (the smallest, about 65 kbit/s); default: the "
                     "window's, 0, and 1 for Ogg Vorbis tracks. A mirror made at another level "
                     "is not converted again")
          ->type_name("Q");
  std::string profile;
  app.add_option("--profile", profile,
                 "Take the options of a device from FILE, one \"key = value\" a line, the key an "
                 "option's long name (" +
                     std::string(kProfileKeys) +
                     "), a flag written \"= true\"; lines starting with ; or # are comments, an "
                     "optional [korvane-sync] header may come first; options on the command line "
                     "win")
      ->type_name("FILE");
  app.add_flag("-y,--yes", o.yes,
               "Answer OK when the input folder is empty: the output folder is emptied");
  app.add_flag("-w,--wait", o.wait,
               "When another run is using the output folder, wait for it to end (without it "
               "the run is refused with status 3)");
  app.set_version_flag("--version", std::string("korvane-sync ") + KORVANE_VERSION);
  // "/x" is a path here, as on POSIX systems, not a Windows-style option.
  app.allow_windows_style_options(false);
  try {
    // The texts in UTF-8 (on Windows from the UTF-16 command line, not the
    // ANSI code page's argv), reversed after the program's name, as the
    // parser takes them.
    std::vector<std::string> args = ProgramArguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    args = SplitJobs(std::move(args));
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
  o.jobs = Cores();
  try {
    // What the command line leaves unset, a profile may set.
    bool jobs_in_profile = false;
    if (!profile.empty()) {
      const auto flag = [](bool& option) {
        return [&option](const std::string& value) {
          const std::optional<bool> on = ProfileFlag(value);
          if (!on) throw Refused("not true or false: " + value);
          option = *on;
        };
      };
      const std::vector<ProfileKey> keys = {
          {"art", art_option, flag(o.art)},
          {"fat-names", fat_names_option, flag(o.fat_names)},
          {"formats", formats_option,
           [&formats](const std::string& value) {
             if (value != "all") throw Refused("only all is known, not " + value);
             formats = value;
           }},
          {"jobs", jobs_option,
           [&](const std::string& value) {
             Jobs(value);
             jobs = value;
             jobs_in_profile = true;
           }},
          {"playlists", playlists_option, flag(o.playlists)},
          {"quality", quality_option,
           [&quality](const std::string& value) {
             Quality(value);
             quality = value;
           }},
          {"update", update_option, flag(o.update)},
      };
      ApplyProfile(profile, keys);
    }
    o.all_formats = formats == "all";
    if (quality_option->count() > 0 || !quality.empty()) o.quality = Quality(quality);
    if (jobs_option->count() > 0 || jobs_in_profile) o.jobs = Jobs(jobs);
    if (verify == "true") {
      o.verify = CheckDepth::kFull;
    } else if (verify == "quick") {
      o.verify = CheckDepth::kQuick;
    } else if (!verify.empty()) {
      throw Refused("--verify takes no value but quick: " + verify);
    }
    if (jobs_option->count() > 0 || jobs_in_profile) o.jobs_given = o.jobs;
    o.input = FolderRoot(o.input, "The input folder");
    o.output = FolderRoot(o.output, "The output folder");
    try {
      o.log = AbsolutePath(o.log);
    } catch (const std::system_error&) {
      throw Refused("The run log is not a path: \"" + o.log + "\"");
    }
    CheckLog(o.log, o.input, o.output);
    // Before anything is read: the run would delete the program or its tools.
    const std::unique_ptr<FileSystem> fs = CreateNativeFileSystem();
    if (std::string why = KeptFolderRefusal(*fs, o.output, ProgramFolder(), places.tools);
        !why.empty()) {
      throw Refused(why);
    }
  } catch (const Refused& e) {
    WriteText(stderr, std::string(e.what()) + "\n");
    return kUsage;
  }
  return RunSync(o, places, stdout, stderr, StandardErrorIsTerminal());
}
