// Track matching: the reference walks and the stem index.
#include "engine/matching.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "engine/entries.h"

namespace korvane {

// Pairs the tracks of an input list and an output list by stem and extension. Mp3Exists and
// Mp3Exists2 answer for one entry by walking the opposite list. TrackIndex does the pairing once:
// its constructor runs Enter over the output and then the input, and Place gives entries with one
// stem the same slot. KeepsOutput and HasCounterpart then only read the flag that the other side
// set in that slot, while Counterpart goes on to compare extensions.
bool IsOutputTrackExtension(std::string_view ext) {
  return std::any_of(TrackKindRows().begin(), TrackKindRows().end(),
                     [ext](const TrackKindRow& row) { return row.output_extension == ext; });
}

bool IsTrackExtension(std::string_view ext, TrackKinds kinds) { return kinds.Find(ext) != nullptr; }

std::optional<TrackKind> ConvertedKind(std::string_view ext, TrackKinds kinds) {
  const TrackKindRow* row = kinds.Find(ext);
  if (row == nullptr || !row->converted) return std::nullopt;
  return row->kind;
}

bool IsTrackExtensionInOtherCase(std::string_view ext, TrackKinds kinds) {
  // Extensions longer than five bytes, the length of ".flac", are turned away before the copy is
  // made.
  if (IsTrackExtension(ext, kinds) || ext.size() > 5) return false;
  std::string lower(ext);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return IsTrackExtension(lower, kinds);
}

std::string ConvertedEntry(std::string_view entry) { return GetFileName(entry, true) + ".mp3"; }

bool Mp3Exists(std::string_view os, const EntryList& isl) {
  if (!IsOutputTrackExtension(ExtensionOf(os))) return false;
  const std::string stem = GetFileName(os, true);
  for (std::size_t i = 0; i < isl.Count(); ++i) {
    if (isl.IsFolder(i)) continue;
    if (GetFileName(isl[i], true) != stem) continue;
    // A shared stem alone does not end the walk: after "Song.jpg" a later "Song.flac" can still
    // match.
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

TrackIndex::TrackIndex(const EntryList& input, const EntryList& output, TrackKinds kinds,
                       std::size_t max_slots)
    : input_(input), output_(output), kinds_(kinds) {
  // At most four fifths full, even when every entry is a track and no stem
  // is shared.
  const std::size_t most = input.Count() + output.Count();
  // 1000 entries ask for 1250 slots and get 2048. The power of two lets a mask replace the
  // remainder, and the slots left free are what ends the search in Place for a new stem.
  std::size_t capacity = 16;
  while (capacity < most + most / 4) capacity *= 2;
  if (capacity > max_slots) {
    throw ListFull("Too many files for one run: " + std::to_string(input.Count()) +
                   " in the input and " + std::to_string(output.Count()) + " in the output");
  }
  input_slot_.assign(input.Count(), kNone);
  output_slot_.assign(output.Count(), kNone);
  slots_.resize(capacity);
  // Only entries with a track extension can ever count; for them the stem
  // is exactly the entry without that extension.
  Enter(output, kOutputSide, output_slot_, &Slot::output_track);
  Enter(input, 0, input_slot_, &Slot::input_track);
  // Enter appends these in list order, but Counterpart searches them by slot.
  std::sort(more_outputs_.begin(), more_outputs_.end());
}

void TrackIndex::Enter(const EntryList& list, std::uint32_t side,
                       std::vector<std::uint32_t>& slot_of, bool Slot::*mark) {
  // The entries a few ahead are hashed and their slots fetched while the
  // one at hand is placed: the table is far larger than a cache, and each
  // slot is a miss of its own.
  constexpr std::size_t kAhead = 8;
  struct Pending {
    std::size_t entry;
    std::string_view stem;
    std::uint32_t hash;
  };
  std::array<Pending, kAhead> ring{};
  std::size_t queued = 0;
  const auto place = [&](const Pending& p) {
    const auto entry = static_cast<std::uint32_t>(p.entry) | side;
    const std::uint32_t slot = Place(p.stem, p.hash, entry);
    // Another entry in the slot means that an earlier output has this stem; without this record
    // Counterpart could not find the later one.
    if (side == kOutputSide && slots_[slot].entry != entry) {
      more_outputs_.emplace_back(slot, static_cast<std::uint32_t>(p.entry));
    }
    slots_[slot].*mark = true;
    slot_of[p.entry] = slot;
  };
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (list.IsFolder(i)) continue;
    const std::string_view entry = list[i];
    const std::string_view ext = ExtensionOf(entry);
    if (side == kOutputSide ? !IsOutputTrackExtension(ext) : !IsTrackExtension(ext, kinds_)) {
      continue;
    }
    Pending p{i, entry.substr(0, entry.size() - ext.size()), 0};
    p.hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(p.stem));
    __builtin_prefetch(&slots_[p.hash & mask]);
    // The ninth track comes back to ring[0] and first places the one waiting there. Tracks are
    // thus placed in list order, which makes a slot's entry the first with its stem.
    Pending& at = ring[queued % kAhead];
    if (queued >= kAhead) place(at);
    at = p;
    ++queued;
  }
  // Places what is still waiting, oldest first: after 10 tracks k runs from 2 to 9, after 3 from 0
  // to 2.
  for (std::size_t k = queued > kAhead ? queued - kAhead : 0; k < queued; ++k) {
    place(ring[k % kAhead]);
  }
}

std::string_view TrackIndex::StemOf(std::uint32_t entry) const {
  // The top bit tells the list and the rest is the index: 0x80000003 is output entry 3.
  const std::string_view text =
      (entry & kOutputSide) != 0 ? output_[entry & ~kOutputSide] : input_[entry];
  return text.substr(0, text.size() - ExtensionOf(text).size());
}

std::uint32_t TrackIndex::Place(std::string_view stem, std::uint32_t hash, std::uint32_t entry) {
  const std::size_t mask = slots_.size() - 1;
  // Steps to the next slot on a clash, from the last one round to 0. Slots are never freed, so an
  // empty one proves that the stem is not in the table.
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.entry == kNone) {
      slot.entry = entry;
      slot.hash = hash;
      return static_cast<std::uint32_t>(at);
    }
    // Different stems can share a hash, so the text decides; comparing hashes first spares most
    // reads of it.
    if (slot.hash == hash && StemOf(slot.entry) == stem) return static_cast<std::uint32_t>(at);
  }
}

bool TrackIndex::KeepsOutput(std::size_t i) const {
  // Folders and files without a track extension have kNone, which must not be used as a slot
  // number.
  return output_slot_[i] != kNone && slots_[output_slot_[i]].input_track;
}

bool TrackIndex::HasCounterpart(std::size_t i) const {
  return input_slot_[i] != kNone && slots_[input_slot_[i]].output_track;
}

std::optional<std::size_t> TrackIndex::Counterpart(std::size_t i) const {
  // Past this test the slot holds an output track, and as outputs were entered first, its entry is
  // an output index once the side bit is cleared.
  if (!HasCounterpart(i)) return std::nullopt;
  const std::uint32_t slot = input_slot_[i];
  // Only an entry with a track extension has a slot.
  const std::string_view natural = kinds_.Find(ExtensionOf(input_[i]))->output_extension;
  // An output entry with the stem came first into the slot: its entry is
  // that one.
  const std::uint32_t first = slots_[slot].entry & ~kOutputSide;
  if (ExtensionOf(output_[first]) == natural) return first;
  // The comparison looks at the slot alone, so the 0 in the key has no effect and the range covers
  // every further output of the stem. With "Song.mp3" listed before "Song.wma" in the output, an
  // input "Song.wma" finds its counterpart here.
  const auto [from, to] = std::equal_range(
      more_outputs_.begin(), more_outputs_.end(), std::pair{slot, std::uint32_t{0}},
      [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto it = from; it != to; ++it) {
    if (ExtensionOf(output_[it->second]) == natural) return it->second;
  }
  return std::nullopt;
}

}  // namespace korvane
