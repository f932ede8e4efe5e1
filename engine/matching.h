// Which output files a source track still stands for, and which input
// tracks already have their counterpart in the output. A track is known by
// its stem (its relative entry without the extension); stems and extensions
// compare exactly, case-sensitive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entry_list.h"

namespace korvane {

// True for ".mp3", ".wma", ".flac", ".ogg", ".ape" (exactly those bytes).
bool IsTrackExtension(std::string_view ext);
// True for ".mp3", ".wma".
bool IsOutputTrackExtension(std::string_view ext);

// The relative output entry of a track that is converted: the entry cut
// before its last "." (its folder part kept) and ".mp3", the name the
// already-present test looks for. "Vol. 2/Live.At.Home.ape" gives
// "Vol. 2/Live.At.Home.mp3". The run names both the file and its log line
// with it.
std::string ConvertedEntry(std::string_view entry);

// The keep-output test, by its definition: `os` (a relative output file
// entry) has an output track extension, and some file entry of `isl` (the
// relative input list) has the same stem and a track extension. Walks the
// whole list; the run asks a StemIndex instead.
bool Mp3Exists(std::string_view os, const EntryList& isl);

// The already-present test, by its definition: `istr` (a relative input file
// entry) has a track extension, and some file entry of `osl` (the relative
// output list) has the same stem and an output track extension.
bool Mp3Exists2(std::string_view istr, const EntryList& osl);

// The same answers as Mp3Exists and Mp3Exists2 in constant time per question:
// the stems of a list, each with the kinds of track that stand behind it.
// Built once per stage over a list that does not change while it lives (it
// keeps views into the list's texts).
class StemIndex {
 public:
  explicit StemIndex(const EntryList& list);

  // Mp3Exists(os, list).
  bool KeepsOutput(std::string_view os) const;
  // Mp3Exists2(istr, list).
  bool HasCounterpart(std::string_view istr) const;

 private:
  static constexpr std::uint8_t kAnyTrack = 1;     // one of the five extensions
  static constexpr std::uint8_t kOutputTrack = 2;  // ".mp3" or ".wma"

  // One stem in an open-addressed table: a run asks a million questions of
  // an index over a million entries, and a flat table costs one cache miss
  // where a node-based map costs several and an allocation per stem.
  struct Slot {
    std::uint32_t entry = kEmpty;  // the first entry with the stem
    std::uint32_t hash = 0;
    std::uint8_t kinds = 0;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  // The stem of entry `i`, which has a track extension.
  std::string_view StemOf(std::size_t i) const;
  // The kinds of track behind `stem`, 0 when none.
  std::uint8_t KindsOf(std::string_view stem) const;
  // The slot of `stem`, or the empty slot where it belongs.
  std::size_t SlotOf(std::string_view stem, std::uint32_t hash) const;

  const EntryList& list_;
  std::vector<Slot> slots_;  // a power of two in size, at most half full
};

}  // namespace korvane
