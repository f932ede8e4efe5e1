// Track matching: the reference walks and the stem index.
#include "engine/matching.h"

#include <functional>

#include "engine/entries.h"

namespace korvane {

bool IsOutputTrackExtension(std::string_view ext) { return ext == ".mp3" || ext == ".wma"; }

bool IsTrackExtension(std::string_view ext) {
  return IsOutputTrackExtension(ext) || ext == ".flac" || ext == ".ogg" || ext == ".ape";
}

std::string ConvertedEntry(std::string_view entry) { return GetFileName(entry, true) + ".mp3"; }

bool Mp3Exists(std::string_view os, const EntryList& isl) {
  if (!IsOutputTrackExtension(ExtensionOf(os))) return false;
  const std::string stem = GetFileName(os, true);
  for (std::size_t i = 0; i < isl.Count(); ++i) {
    if (isl.IsFolder(i)) continue;
    if (GetFileName(isl[i], true) != stem) continue;
    if (IsTrackExtension(ExtensionOf(isl[i]))) return true;
  }
  return false;
}

bool Mp3Exists2(std::string_view istr, const EntryList& osl) {
  if (!IsTrackExtension(ExtensionOf(istr))) return false;
  const std::string stem = GetFileName(istr, true);
  for (std::size_t i = 0; i < osl.Count(); ++i) {
    if (osl.IsFolder(i)) continue;
    if (GetFileName(osl[i], true) != stem) continue;
    if (IsOutputTrackExtension(ExtensionOf(osl[i]))) return true;
  }
  return false;
}

TrackIndex::TrackIndex(const EntryList& input, const EntryList& output)
    : input_(input),
      output_(output),
      input_slot_(input.Count(), kNone),
      output_slot_(output.Count(), kNone) {
  std::size_t tracks = 0;
  for (std::size_t i = 0; i < input.Count(); ++i) {
    tracks += !input.IsFolder(i) && IsTrackExtension(ExtensionOf(input[i])) ? 1 : 0;
  }
  for (std::size_t i = 0; i < output.Count(); ++i) {
    tracks += !output.IsFolder(i) && IsOutputTrackExtension(ExtensionOf(output[i])) ? 1 : 0;
  }
  // At most four fifths full, even when no stem is shared.
  std::size_t capacity = 16;
  while (capacity < tracks + tracks / 4) capacity *= 2;
  slots_.resize(capacity);
  // Only entries with a track extension can ever count; for them the stem
  // is exactly the entry without that extension.
  for (std::size_t i = 0; i < input.Count(); ++i) {
    if (input.IsFolder(i)) continue;
    const std::string_view entry = input[i];
    const std::string_view ext = ExtensionOf(entry);
    if (!IsTrackExtension(ext)) continue;
    const std::uint32_t slot =
        Place(entry.substr(0, entry.size() - ext.size()), static_cast<std::uint32_t>(i));
    slots_[slot].input_track = true;
    input_slot_[i] = slot;
  }
  for (std::size_t i = 0; i < output.Count(); ++i) {
    if (output.IsFolder(i)) continue;
    const std::string_view entry = output[i];
    const std::string_view ext = ExtensionOf(entry);
    if (!IsOutputTrackExtension(ext)) continue;
    const std::uint32_t slot = Place(entry.substr(0, entry.size() - ext.size()),
                                     static_cast<std::uint32_t>(i) | kOutputSide);
    slots_[slot].output_track = true;
    output_slot_[i] = slot;
  }
}

std::string_view TrackIndex::StemOf(std::uint32_t entry) const {
  const std::string_view text =
      (entry & kOutputSide) != 0 ? output_[entry & ~kOutputSide] : input_[entry];
  return text.substr(0, text.size() - ExtensionOf(text).size());
}

std::uint32_t TrackIndex::Place(std::string_view stem, std::uint32_t entry) {
  const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(stem));
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.entry == kNone) {
      slot.entry = entry;
      slot.hash = hash;
      return static_cast<std::uint32_t>(at);
    }
    if (slot.hash == hash && StemOf(slot.entry) == stem) return static_cast<std::uint32_t>(at);
  }
}

bool TrackIndex::KeepsOutput(std::size_t i) const {
  return output_slot_[i] != kNone && slots_[output_slot_[i]].input_track;
}

bool TrackIndex::HasCounterpart(std::size_t i) const {
  return input_slot_[i] != kNone && slots_[input_slot_[i]].output_track;
}

}  // namespace korvane
