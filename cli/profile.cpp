// The form of a profile (see the header).
#include "cli/profile.h"

#include <algorithm>
#include <cctype>

#include "platform/utf8.h"

namespace korvane::cli {
namespace {

// Turns the text of a profile into settings, and a flag's text into true or false. ParseProfile
// cuts one line at a time off the front of the text, counting as it goes so that an error can name
// its line, and throws at the first line it refuses. Whether a key exists or a value suits it is
// left to the caller, which hands flag values to ProfileFlag.
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for a negative value other than EOF, which a UTF-8 byte above 0x7F
  // is where char is signed; hence the cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

std::vector<ProfileSetting> ParseProfile(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<ProfileSetting> settings;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its "\n". npos + 1 would wrap to 0, removing nothing, and the loop
    // would never end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Tested before comments are skipped, so a bad byte in a comment refuses the profile too.
    if (ReplaceInvalidUtf8(line) != line) throw ProfileError(number, "not UTF-8");
    line = Trimmed(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line != "[korvane-sync]") {
        throw ProfileError(number, "the only section is [korvane-sync], not " + std::string(line));
      }
      if (!settings.empty()) throw ProfileError(number, "[korvane-sync] comes before the settings");
      continue;
    }
    // Only the first "=" divides the line: "a = b=c" gives the key "a" and the value "b=c".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      throw ProfileError(number, "no \"=\" in \"" + std::string(line) + "\"");
    }
    ProfileSetting setting{number, std::string(Trimmed(line.substr(0, equals))),
                           std::string(Trimmed(line.substr(equals + 1)))};
    if (setting.key.empty()) throw ProfileError(number, "no key before \"=\"");
    if (setting.value.empty()) {
      throw ProfileError(number, "no value for " + setting.key + " (write \"= true\" for a flag)");
    }
    if (std::any_of(settings.begin(), settings.end(),
                    [&](const ProfileSetting& s) { return s.key == setting.key; })) {
      throw ProfileError(number, setting.key + " is set twice");
    }
    settings.push_back(std::move(setting));
  }
  return settings;
}

std::optional<bool> ProfileFlag(std::string_view value) {
  const std::string lower = Lower(value);
  if (lower == "true" || lower == "yes" || lower == "on" || lower == "1") return true;
  if (lower == "false" || lower == "no" || lower == "off" || lower == "0") return false;
  return std::nullopt;
}

}  // namespace korvane::cli
