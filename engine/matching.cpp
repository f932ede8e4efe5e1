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

namespace {

std::uint32_t StemHash(std::string_view stem) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(stem));
}

}  // namespace

StemIndex::StemIndex(const EntryList& list) : list_(list) {
  std::size_t capacity = 16;
  while (capacity < 2 * list.Count()) capacity *= 2;
  slots_.resize(capacity);
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (list.IsFolder(i)) continue;
    const std::string_view ext = ExtensionOf(list[i]);
    // Only entries with a track extension can ever count; for them the stem
    // is exactly the entry without that extension.
    if (!IsTrackExtension(ext)) continue;
    const std::string_view stem = StemOf(i);
    const std::uint32_t hash = StemHash(stem);
    Slot& slot = slots_[SlotOf(stem, hash)];
    if (slot.entry == kEmpty) {
      slot.entry = static_cast<std::uint32_t>(i);
      slot.hash = hash;
    }
    slot.kinds |= kAnyTrack;
    if (IsOutputTrackExtension(ext)) slot.kinds |= kOutputTrack;
  }
}

std::string_view StemIndex::StemOf(std::size_t i) const {
  const std::string_view entry = list_[i];
  return entry.substr(0, entry.size() - ExtensionOf(entry).size());
}

std::size_t StemIndex::SlotOf(std::string_view stem, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.entry == kEmpty) return at;
    if (slot.hash == hash && StemOf(slot.entry) == stem) return at;
  }
}

std::uint8_t StemIndex::KindsOf(std::string_view stem) const {
  return slots_[SlotOf(stem, StemHash(stem))].kinds;
}

bool StemIndex::KeepsOutput(std::string_view os) const {
  const std::string_view ext = ExtensionOf(os);
  if (!IsOutputTrackExtension(ext)) return false;
  return (KindsOf(os.substr(0, os.size() - ext.size())) & kAnyTrack) != 0;
}

bool StemIndex::HasCounterpart(std::string_view istr) const {
  const std::string_view ext = ExtensionOf(istr);
  if (!IsTrackExtension(ext)) return false;
  return (KindsOf(istr.substr(0, istr.size() - ext.size())) & kOutputTrack) != 0;
}

}  // namespace korvane
