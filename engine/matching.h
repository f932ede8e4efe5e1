// Which output files a source track still stands for, and which input
// tracks already have their counterpart in the output. A track is known by
// its stem (its relative entry without the extension); stems and extensions
// compare exactly, case-sensitive. Which extensions are tracks, and which
// are converted, is the table of track kinds' (convert/track_kinds.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/track_kinds.h"
#include "engine/entry_list.h"

namespace korvane {

// True for the extension of a kind in `kinds`; by default the window's:
// ".mp3", ".wma", ".flac", ".ogg", ".ape" (exactly those bytes).
bool IsTrackExtension(std::string_view ext, TrackKinds kinds = TrackKinds::Window());
// True for the output extension of a kind: ".mp3", ".wma".
bool IsOutputTrackExtension(std::string_view ext);
// True for the extension of a kind in `kinds` in other letters (".FLAC",
// ".Mp3"): a file so named is no track, and the command line says so.
bool IsTrackExtensionInOtherCase(std::string_view ext, TrackKinds kinds = TrackKinds::Window());
// The kind of a track of `kinds` that is converted, by its extension; none
// for a track that is copied, for a kind not in `kinds`, and for every other
// file.
std::optional<TrackKind> ConvertedKind(std::string_view ext, TrackKinds kinds);

// The relative output entry of a track that is converted: the entry cut
// before its last "." (its folder part kept) and ".mp3", the name the
// already-present test looks for. "Vol. 2/Live.At.Home.ape" gives
// "Vol. 2/Live.At.Home.mp3". The run names both the file and its log line
// with it.
std::string ConvertedEntry(std::string_view entry);

// The keep-output test, by its definition: `os` (a relative output file
// entry) has an output track extension, and some file entry of `isl` (the
// relative input list) has the same stem and a track extension (of the
// window's kinds). Walks the
// whole list; the run asks a TrackIndex instead.
bool Mp3Exists(std::string_view os, const EntryList& isl);

// The already-present test, by its definition: `istr` (a relative input file
// entry) has a track extension, and some file entry of `osl` (the relative
// output list) has the same stem and an output track extension.
bool Mp3Exists2(std::string_view istr, const EntryList& osl);

// The answers of Mp3Exists and Mp3Exists2 for every file entry of an input
// and an output list, from one pass over each: every stem with the kinds of
// track that stand behind it in each list. Built once per run, after stage
// 2, over lists that do not change while it lives (it reads their texts).
// Stage 4 and stage 5 both ask it: stage 5 asks about the output as it stood
// before stage 4's deletions, which is what the index holds.
class TrackIndex {
 public:
  // Throws ListFull when its table would need more than `max_slots` slots
  // (four for every five entries of both lists at most): slot and entry
  // numbers are kept in 32 bits, one of them the side's. Smaller limits
  // are for tests.
  static constexpr std::size_t kMaxSlots = std::size_t{1} << 31;
  // `kinds` are the input's tracks (IsTrackExtension); the tests above are
  // the window's kinds.
  TrackIndex(const EntryList& input, const EntryList& output,
             TrackKinds kinds = TrackKinds::Window(), std::size_t max_slots = kMaxSlots);
  // The window's kinds, with a limit of its own.
  TrackIndex(const EntryList& input, const EntryList& output, std::size_t max_slots)
      : TrackIndex(input, output, TrackKinds::Window(), max_slots) {}

  // Mp3Exists(output[i], input), for an output file entry `i`.
  bool KeepsOutput(std::size_t i) const;
  // Mp3Exists2(input[i], output), for an input file entry `i`.
  bool HasCounterpart(std::size_t i) const;
  // The index in the output list of the natural counterpart of the input
  // file entry `i`: the output entry with its stem and its kind's output
  // extension, ".wma" for a ".wma" track, ".mp3" for every other track (the
  // one a transfer writes). nullopt
  // when there is none, also when HasCounterpart holds through another one
  // (Song.wma for Song.mp3).
  std::optional<std::size_t> Counterpart(std::size_t i) const;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static constexpr std::uint32_t kOutputSide = 0x80000000;

  // One stem in an open-addressed table: a run asks a million questions of
  // an index over a million entries, and a flat table costs one cache miss
  // where a node-based map costs several and an allocation per stem.
  struct Slot {
    std::uint32_t entry = kNone;  // the first entry with the stem, kOutputSide for the output's
    std::uint32_t hash = 0;
    bool input_track = false;   // an input entry with the stem has a track extension
    bool output_track = false;  // an output entry with the stem has ".mp3" or ".wma"
  };

  std::string_view StemOf(std::uint32_t entry) const;
  // Enters every entry of `list` (the input, or the output for kOutputSide)
  // whose extension counts on its side, marking its slot.
  void Enter(const EntryList& list, std::uint32_t side, std::vector<std::uint32_t>& slot_of,
             bool Slot::*mark);
  // The slot of `stem` (whose hash is `hash`), taken for `entry` when it is
  // new.
  std::uint32_t Place(std::string_view stem, std::uint32_t hash, std::uint32_t entry);

  const EntryList& input_;
  const EntryList& output_;
  TrackKinds kinds_;
  std::vector<Slot> slots_;  // a power of two in size
  // The slot of each entry that can count, kNone for the others.
  std::vector<std::uint32_t> input_slot_;
  std::vector<std::uint32_t> output_slot_;
  // The output is entered first, so a slot's entry is the first output
  // entry of its stem where there is one; the others of a stem (Song.wma
  // beside Song.mp3, rare) are here, as (slot, output entry), by slot.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> more_outputs_;
};

}  // namespace korvane
