// The rule that places the program's files, free of any system call: the
// facts come from the system's body (program_places_*.cpp) or from a test.
#include "platform/program_places.h"

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {
namespace {

char SeparatorOf(UserFolders rule) { return rule == UserFolders::kWindows ? '\\' : '/'; }

// An absolute path in the rule's system: "/x" on POSIX systems; "D:\x" or a
// share's "\\server\x" on Windows (a "\x" without its drive, or "D:x", hangs
// on the current folder).
bool IsAbsolute(UserFolders rule, const std::string& path) {
  if (rule == UserFolders::kXdg) return path.starts_with('/');
  if (path.starts_with("\\\\")) return true;
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
         path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the folder that holds `folder` (which ends in a separator) is
// named `name`, ignoring the case of ASCII letters; Windows separators.
bool ParentNamed(const std::string& folder, std::string_view name) {
  const auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  std::size_t end = folder.size();
  while (end > 0 && is_separator(folder[end - 1])) --end;
  while (end > 0 && !is_separator(folder[end - 1])) --end;  // the folder's own name
  while (end > 0 && is_separator(folder[end - 1])) --end;
  std::size_t begin = end;
  while (begin > 0 && !is_separator(folder[begin - 1])) --begin;
  if (end - begin != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (AsciiLower(folder[begin + i]) != AsciiLower(name[i])) return false;
  }
  return true;
}

class Resolver {
 public:
  explicit Resolver(const PlaceFacts& facts) : facts_(facts) {}

  // The value of `name` when it is an absolute path; nullopt when it is
  // unset, empty or relative.
  std::optional<std::string> Absolute(const std::string& name) const {
    const auto found = facts_.environment.find(name);
    if (found == facts_.environment.end() || !IsAbsolute(facts_.user_folders, found->second)) {
      return std::nullopt;
    }
    return found->second;
  }

  // `base` joined with the program's own folder name, ending in the
  // separator.
  std::string Own(const std::string& base) const {
    const char sep = SeparatorOf(facts_.user_folders);
    const char* name = facts_.user_folders == UserFolders::kWindows ? "Korvane" : "korvane";
    std::string folder = base;
    if (!folder.ends_with(sep)) folder += sep;
    return folder + name + sep;
  }

  // An XDG base directory: the variable, else its default below HOME.
  std::optional<std::string> XdgBase(const std::string& variable,
                                     const std::string& below_home) const {
    if (auto value = Absolute(variable)) return value;
    auto home = Absolute("HOME");
    if (!home) return std::nullopt;
    while (home->ends_with('/')) home->pop_back();  // "/" itself leaves ""
    return *home + below_home;
  }

  // The program's folder below `base`, or the program folder when `base`
  // cannot be told.
  std::string OwnOr(const std::optional<std::string>& base) const {
    return base ? Own(*base) : facts_.program_folder;
  }

 private:
  const PlaceFacts& facts_;
};

}  // namespace

ProgramPlaces ProgramPlaces::AllIn(const std::string& folder) {
  return {.tools = folder, .settings = folder, .log = folder, .temp_wav = folder};
}

ProgramPlaces DecidePlaces(const PlaceFacts& facts) {
  const bool below_prefix = !facts.installed_program_folder.empty() &&
                            facts.program_folder == facts.installed_program_folder;
  const bool by_installer =
      facts.user_folders == UserFolders::kWindows &&
      (facts.uninstaller_in_program_folder || ParentNamed(facts.program_folder, "Programs"));
  ProgramPlaces places = ProgramPlaces::AllIn(facts.program_folder);
  if (below_prefix) places.tools = facts.installed_tools_folder;
  if (!below_prefix && !by_installer && facts.program_folder_writable) return places;

  const Resolver r(facts);
  if (facts.user_folders == UserFolders::kWindows) {
    places.settings = r.OwnOr(r.Absolute("APPDATA"));
    places.log = r.OwnOr(r.Absolute("LOCALAPPDATA"));
    places.temp_wav = places.log;
    return places;
  }
  places.settings = r.OwnOr(r.XdgBase("XDG_CONFIG_HOME", "/.config"));
  places.log = r.OwnOr(r.XdgBase("XDG_STATE_HOME", "/.local/state"));
  const std::optional<std::string> runtime = r.Absolute("XDG_RUNTIME_DIR");
  places.temp_wav = r.OwnOr(runtime ? runtime : r.XdgBase("XDG_CACHE_HOME", "/.cache"));
  return places;
}

ProgramPlaces FindProgramPlaces(const std::string& program_folder) {
  return DecidePlaces(SystemPlaceFacts(program_folder));
}

}  // namespace korvane
