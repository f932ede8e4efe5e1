// A device's profile: the options of korvane-sync for one device kept in a
// small INI file, so that `korvane-sync --profile car.ini IN OUT` is the whole
// command.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::cli {

// A line of a profile that is not what the form allows; what() names the
// line by its number ("line 3: ...").
class ProfileError : public std::runtime_error {
 public:
  ProfileError(std::size_t line, const std::string& what)
      : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

struct ProfileSetting {
  std::size_t line = 0;  // from 1
  std::string key;       // a long option's name without its dashes: "fat-names"
  std::string value;
};

// The settings of the profile `text` (UTF-8; a byte-order mark at its start
// is passed over), in their order. One `key = value` a line, blanks around
// the key and the value dropped; a line that is empty, or starts with ";" or
// "#" (after blanks), is a comment; lines end in LF or CR LF. A section
// header "[korvane-sync]" may stand before the first setting. Throws
// ProfileError for a line without "=", an empty key or value (an option
// without a value is written "= true"), a key given twice, any other header
// or a header after a setting, and a text that is not UTF-8.
std::vector<ProfileSetting> ParseProfile(std::string_view text);

// The value of a flag: true for "true", "yes", "on" and "1", false for
// "false", "no", "off" and "0" (ASCII letters in any case); nullopt for any
// other text.
std::optional<bool> ProfileFlag(std::string_view value);

}  // namespace korvane::cli
