// Which output files a source track still stands for, and which input
// tracks already have their counterpart in the output. A track is known by
// its stem (its relative entry without the extension); stems and extensions
// compare exactly, case-sensitive.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "engine/entry_list.h"

namespace korvane {

// True for ".mp3", ".wma", ".flac", ".ogg", ".ape" (exactly those bytes).
bool IsTrackExtension(std::string_view ext);
// True for ".mp3", ".wma".
bool IsOutputTrackExtension(std::string_view ext);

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
  std::unordered_map<std::string_view, std::uint8_t> kinds_;
};

}  // namespace korvane
