// The verification of a whole mirror: which output tracks stand for which
// input tracks, and the check of each of them (convert/track_check.h), N at
// a time on worker threads, with what it finds for the front end to tell.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/tags.h"
#include "convert/track_check.h"
#include "convert/track_kinds.h"
#include "engine/entry_list.h"
#include "engine/extra_files.h"
#include "platform/file_system.h"

namespace korvane {

// One output track of the mirror and its source.
struct MirrorTrack {
  std::string entry;   // the input entry, relative (as RunOptions::transfer_again takes it)
  std::string source;  // absolute
  std::string output;  // absolute
  // The tag source of a converted track; nullopt for a copy.
  std::optional<TagSource> converted;
  FileStat source_file;
  FileStat output_file;
};

// The tracks of `input` (the run's input list, relative to the root `in`)
// whose natural output stands in the output root `out` as a regular file:
// the ".mp3" of a converted track, the copy of an MP3 or WMA one, under the
// names OutputNames gives them (with `fat` and `extras` as the run had
// them); a refused name has none. `kinds` are the run's tracks
// (RunOptions::kinds). Each source and output is looked at with `fs.Stat`;
// one that is gone is left out. In the list's order.
std::vector<MirrorTrack> MirrorTracks(FileSystem& fs, const std::string& in, const std::string& out,
                                      const EntryList& input, bool fat, ExtraFiles extras,
                                      TrackKinds kinds = TrackKinds::Window());

// A track that the verification found damaged or stale, with its verdict.
struct Finding {
  MirrorTrack track;
  TrackVerdict verdict;
};

struct VerifyResult {
  // By TrackState: how many tracks got each state.
  std::array<std::size_t, 4> counts{};
  std::vector<Finding> findings;  // the damaged and stale ones, in the tracks' order
  std::size_t Count(TrackState state) const { return counts.at(static_cast<std::size_t>(state)); }
};

// What each worker checks with: a decoder and a tag copier of its own,
// made on the calling thread.
struct VerifyTools {
  std::function<std::unique_ptr<Mp3Decoder>()> make_decoder = CreateMp3Decoder;
  std::function<std::unique_ptr<TagCopier>()> make_tags = CreateTagCopier;
};

// Checks `tracks`, `jobs` (at least 1) at once: a converted one with
// CheckConverted at `depth`, a copy with CheckCopy (stale when its source
// is newer, SourceIsNewer). `progress` is called after each track with the
// tracks done, their total and the output bytes done, from one thread at a
// time (any of them). Once `stop` is set, no further track is begun and
// the result holds those checked. Never throws for a track.
VerifyResult VerifyMirror(
    const std::vector<MirrorTrack>& tracks, std::size_t jobs, CheckDepth depth,
    const VerifyTools& tools,
    const std::function<void(std::size_t, std::size_t, std::uint64_t)>& progress,
    const std::atomic<bool>& stop);

}  // namespace korvane
