// The FAT name mapping and the collision rule (see the header).
#include "engine/fat_names.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/path.h"

namespace korvane {
namespace {

// Maps names to ones FAT can hold and settles which input keeps an output name that several would
// get. FatRelativePath splits a path and passes each name to FatName, which repeats MapOnce until
// a round changes nothing. The two collision functions expect output names that are already
// mapped, and work in two passes: the first finds the keeper of each name, the second collects the
// inputs that lost. They differ in what counts as one name: CaseKey folds ASCII letters, while
// NameCollisions asks the given rule.
bool IsRefusedByte(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  constexpr std::string_view kRefused = "\"*:<>?\\|";
  return kRefused.find(static_cast<char>(c)) != std::string_view::npos;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsReservedDeviceName(std::string_view part) {
  std::string upper(part);
  std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
  constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(kPlain.begin(), kPlain.end(), upper) != kPlain.end()) return true;
  // The size check comes first, so upper[3] exists; "COM0" and "COM10" are ordinary names here.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

// One round of the three rules.
std::string MapOnce(std::string_view component) {
  std::string name(component);
  for (char& c : name) {
    if (IsRefusedByte(static_cast<unsigned char>(c))) c = '_';
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  const std::size_t dot = name.find('.');
  const std::size_t part = dot == std::string::npos ? name.size() : dot;
  // With the trimming done before this, "nul " is caught in the same round: it becomes "nul", then
  // "nul_".
  if (IsReservedDeviceName(std::string_view(name).substr(0, part))) name.insert(part, 1, '_');
  // No file system holds a name of nothing; "_" is what the refused
  // characters become as well.
  if (name.empty()) name.assign(1, '_');
  return name;
}

std::string CaseKey(std::string_view name) {
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(), AsciiUpper);
  return key;
}

}  // namespace

std::string FatName(std::string_view component) {
  std::string name(component);
  while (true) {
    std::string next = MapOnce(name);
    // A changed name takes one more round to confirm it: "aux." gives "aux_", which then comes
    // back as it is.
    if (next == name) return name;
    name = std::move(next);
  }
}

std::string FatRelativePath(std::string_view relative) {
  if (relative.empty()) return {};
  const char separator = PathSeparator();
  std::string out;
  out.reserve(relative.size());
  while (true) {
    const std::size_t end = relative.find(separator);
    // Split before mapping, as FatName would turn a "\" separator into "_". For the last name
    // `end` is npos, and substr takes all that is left.
    out += FatName(relative.substr(0, end));
    if (end == std::string_view::npos) return out;
    out += separator;
    relative.remove_prefix(end + 1);
  }
}

std::vector<std::string> FatNameCollisions(const std::vector<NamedOutput>& entries) {
  // The first input name by bytes of each output name.
  std::map<std::string, std::string_view> keeper;
  for (const NamedOutput& e : entries) {
    auto [it, added] = keeper.try_emplace(CaseKey(e.output), e.input);
    // "Song.ogg" then "Song.flac", both giving "Song.mp3": the second takes over as keeper, and
    // the next pass refuses "Song.ogg".
    if (!added && e.input < it->second) it->second = e.input;
  }
  std::vector<std::string> refused;
  for (const NamedOutput& e : entries) {
    if (keeper.at(CaseKey(e.output)) != e.input) refused.push_back(e.input);
  }
  std::sort(refused.begin(), refused.end());
  return refused;
}

std::vector<std::string> NameCollisions(const std::vector<NamedOutput>& entries,
                                        const NameRule& rule) {
  // By key, the entries that meet: equal keys are only candidates, so each
  // key holds groups, each with its keeper (the first input by bytes).
  struct Group {
    std::string_view output;
    std::string_view keeper;
  };
  std::unordered_map<std::string, std::vector<Group>> by_key;
  // An index stays good while a key's groups grow; a pointer to a Group would dangle once the
  // vector reallocates.
  std::vector<std::pair<const NamedOutput*, std::size_t>> placed;  // entry, group in its key
  placed.reserve(entries.size());
  for (const NamedOutput& e : entries) {
    std::vector<Group>& groups = by_key[rule.Key(e.output)];
    std::size_t g = 0;
    while (g < groups.size() && !rule.Same(groups[g].output, e.output)) ++g;
    // No group of this key holds the same name, so the entry opens one; its output stands for the
    // group in later comparisons.
    if (g == groups.size()) {
      groups.push_back({e.output, e.input});
    } else if (e.input < groups[g].keeper) {
      groups[g].keeper = e.input;
    }
    placed.emplace_back(&e, g);
  }
  std::vector<std::string> refused;
  for (const auto& [e, g] : placed) {
    if (by_key.at(rule.Key(e->output))[g].keeper != e->input) refused.push_back(e->input);
  }
  std::sort(refused.begin(), refused.end());
  return refused;
}

}  // namespace korvane
