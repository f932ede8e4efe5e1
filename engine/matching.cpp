// Track matching: the reference walks and the stem index.
#include "engine/matching.h"

#include "engine/entries.h"

namespace korvane {

bool IsOutputTrackExtension(std::string_view ext) { return ext == ".mp3" || ext == ".wma"; }

bool IsTrackExtension(std::string_view ext) {
  return IsOutputTrackExtension(ext) || ext == ".flac" || ext == ".ogg" || ext == ".ape";
}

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

StemIndex::StemIndex(const EntryList& list) {
  kinds_.reserve(list.Count());
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (list.IsFolder(i)) continue;
    const std::string_view entry = list[i];
    const std::string_view ext = ExtensionOf(entry);
    // Only entries with a track extension can ever count; for them the stem
    // is exactly the entry without that extension.
    if (!IsTrackExtension(ext)) continue;
    std::uint8_t& kinds = kinds_[entry.substr(0, entry.size() - ext.size())];
    kinds |= kAnyTrack;
    if (IsOutputTrackExtension(ext)) kinds |= kOutputTrack;
  }
}

bool StemIndex::KeepsOutput(std::string_view os) const {
  const std::string_view ext = ExtensionOf(os);
  if (!IsOutputTrackExtension(ext)) return false;
  const auto it = kinds_.find(os.substr(0, os.size() - ext.size()));
  return it != kinds_.end() && (it->second & kAnyTrack) != 0;
}

bool StemIndex::HasCounterpart(std::string_view istr) const {
  const std::string_view ext = ExtensionOf(istr);
  if (!IsTrackExtension(ext)) return false;
  const auto it = kinds_.find(istr.substr(0, istr.size() - ext.size()));
  return it != kinds_.end() && (it->second & kOutputTrack) != 0;
}

}  // namespace korvane
