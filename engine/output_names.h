// The names that a run gives its input entries in the output: their own, or,
// for an output on a narrower file system, each name mapped by FatName, with
// the entries that lose their output name to another one of their folder
// (mapped names, or names that the output finds one ignoring case).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "convert/track_kinds.h"
#include "engine/entry_list.h"
#include "engine/extra_files.h"
#include "platform/name_rule.h"

namespace korvane {

class OutputNames {
 public:
  // The output names of the entries of `input` (which must outlive this
  // object): the entries themselves, nothing copied, unless `fat`; with
  // `fat` every name of every entry mapped by FatName (FatRelativePath),
  // folders and files alike, with the same kinds, folder flags and stats.
  //
  // With `fat`, the entries of each folder that make an output item (its
  // folders; its tracks; the extras `extras` brings) take part in
  // FatNameCollisions: a folder or an extra under its mapped name, a track
  // under ConvertedEntry of its mapped name whatever its kind, since a
  // track's counterpart is any output track with its stem. Tracks with the
  // same input stem ("Song.flac" beside "Song.ogg" or "Song.mp3") are one
  // track, as without the mapping: they share their output, and take part
  // once, under the first of their names by bytes. The entries that lose
  // are refused, all of a refused stem's tracks with it; what lies below a
  // refused folder is the run's to leave alone.
  //
  // For an output whose `rule` ignores case, with or without `fat`, the
  // names meet as that rule finds them (NameCollisions): "Song.flac" and
  // "song.ogg" meet at one MP3, "Ä" and "ä" at one folder, while stems that
  // are one by bytes stay one track. Otherwise, with `fat` the names meet
  // ignoring ASCII case alone (FatNameCollisions), and without it no entry
  // is refused. `kinds` are the tracks (IsTrackExtension, engine/matching.h).
  OutputNames(const EntryList& input, bool fat, ExtraFiles extras, NameRule rule = {},
              TrackKinds kinds = TrackKinds::Window());

  // The output relative paths, index for index with the input list.
  const EntryList& List() const { return mapped_ ? *mapped_ : input_; }
  // True when input entry `i` loses its output name to another entry.
  bool Refused(std::size_t i) const { return !refused_.empty() && refused_[i]; }
  // By input entry; empty when none is refused.
  const std::vector<bool>& refused() const { return refused_; }

 private:
  const EntryList& input_;
  std::unique_ptr<EntryList> mapped_;
  std::vector<bool> refused_;
};

}  // namespace korvane
