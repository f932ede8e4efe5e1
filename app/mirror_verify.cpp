// The mirror's tracks found from the run's input list, and their checks on
// worker threads, each with a decoder and a tag copier of its own.
#include "app/mirror_verify.h"

#include <exception>
#include <mutex>
#include <set>
#include <thread>

#include "engine/entries.h"
#include "engine/matching.h"
#include "engine/output_names.h"
#include "platform/file_time.h"

namespace korvane {
namespace {

// Where a converted track of `kinds` keeps its tags (its row's tag
// source); none for a copied one.
std::optional<TagSource> ConvertedSource(std::string_view ext, TrackKinds kinds) {
  // Both an extension that is not converted under `kinds` and a row without a tag source end as
  // nullopt, and Check then treats the track as a copy.
  const std::optional<TrackKind> kind = ConvertedKind(ext, kinds);
  return kind ? RowOf(*kind).tags : std::nullopt;
}

// An exception leaving a worker thread's function would terminate the program, so one thrown by a
// check is caught here and the track counts as damaged.
TrackVerdict Check(const MirrorTrack& t, CheckDepth depth, Mp3Decoder& decoder, TagCopier& tags) {
  try {
    if (t.converted) {
      return CheckConverted(decoder, tags, *t.converted, t.source, t.source_file, t.output, depth);
    }
    // The times are those MirrorTracks read, not fresh ones, so staleness is judged as of the
    // listing.
    return CheckCopy(
        t.source, t.output,
        SourceIsNewer(t.source_file.modified, t.output_file.modified, OutputTimes::kUtc));
  } catch (const std::exception&) {
    return {TrackState::kDamaged, "cannot be read"};
  }
}

}  // namespace

std::vector<MirrorTrack> MirrorTracks(FileSystem& fs, const std::string& in, const std::string& out,
                                      const EntryList& input, bool fat, ExtraFiles extras,
                                      TrackKinds kinds) {
  const OutputNames names(input, fat, extras, NameRule{}, kinds);
  std::vector<MirrorTrack> tracks;
  // Tracks of one stem ("Song.flac" beside "Song.mp3") share one output:
  // it is checked once, for the first of them.
  std::set<std::string, std::less<>> taken;
  for (std::size_t i = 0; i < input.Count(); ++i) {
    const std::string_view entry = input[i];
    const std::string_view ext = ExtensionOf(entry);
    if (input.IsFolder(i) || input.Kind(i) == EntryKind::kUnknown || names.Refused(i) ||
        !IsTrackExtension(ext, kinds)) {
      continue;
    }
    const std::string_view named = names.List()[i];
    const std::string relative =
        IsOutputTrackExtension(ext) ? std::string(named) : ConvertedEntry(named);
    if (taken.contains(relative)) continue;
    MirrorTrack t{std::string(entry),
                  in + std::string(entry),
                  out + relative,
                  ConvertedSource(ext, kinds),
                  {},
                  {}};
    const std::optional<FileStat> source = fs.Stat(t.source);
    const std::optional<FileStat> output = fs.Stat(t.output);
    if (!source || !output) continue;
    t.source_file = *source;
    t.output_file = *output;
    // Claimed only once both files were found: if "Song.flac" is gone by now, a later "Song.mp3"
    // may still take the output they share.
    taken.insert(relative);
    tracks.push_back(std::move(t));
  }
  return tracks;
}

VerifyResult VerifyMirror(
    const std::vector<MirrorTrack>& tracks, std::size_t jobs, CheckDepth depth,
    const VerifyTools& tools,
    const std::function<void(std::size_t, std::size_t, std::uint64_t)>& progress,
    const std::atomic<bool>& stop) {
  std::vector<std::optional<TrackVerdict>> verdicts(tracks.size());
  std::mutex mutex;
  std::size_t next = 0;  // under `mutex`
  std::size_t done = 0;
  std::uint64_t bytes = 0;
  const auto work = [&](Mp3Decoder& decoder, TagCopier& tags) {
    while (true) {
      std::size_t k = 0;
      {
        const std::lock_guard lock(mutex);
        // `stop` is looked at only between tracks: a check already begun runs to its end and is
        // counted.
        if (stop || next == tracks.size()) return;
        k = next++;
      }
      const TrackVerdict verdict = Check(tracks[k], depth, decoder, tags);
      // The check itself ran unlocked, side by side with others. The lock is held through the
      // progress call, so `done` rises by one from call to call, and a slow callback holds up the
      // other workers.
      const std::lock_guard lock(mutex);
      verdicts[k] = verdict;
      ++done;
      bytes += tracks[k].output_file.size;
      if (progress) progress(done, tracks.size(), bytes);
    }
  };
  // With 8 jobs and 3 tracks this gives 3 workers; with no tracks it gives 1, which finds nothing
  // to take and returns at once.
  const std::size_t workers = std::max<std::size_t>(1, std::min(jobs, tracks.size()));
  // Made here, on the calling thread, as the factories require.
  std::vector<std::unique_ptr<Mp3Decoder>> decoders;
  std::vector<std::unique_ptr<TagCopier>> copiers;
  for (std::size_t w = 0; w < workers; ++w) {
    decoders.push_back(tools.make_decoder());
    copiers.push_back(tools.make_tags());
  }
  {
    // Leaving this block joins the threads, which is why the verdicts can be read below without
    // the lock.
    std::vector<std::jthread> threads;
    // Starts at 1 because worker 0 runs on the calling thread, so a single worker starts no
    // thread. `w` is captured by value since the loop goes on changing it.
    for (std::size_t w = 1; w < workers; ++w) {
      threads.emplace_back([&, w] { work(*decoders[w], *copiers[w]); });
    }
    work(*decoders[0], *copiers[0]);
  }
  VerifyResult result;
  for (std::size_t k = 0; k < tracks.size(); ++k) {
    // An empty slot is a track that was not begun before `stop` was set; it enters neither the
    // counts nor the findings.
    if (!verdicts[k]) continue;
    ++result.counts.at(static_cast<std::size_t>(verdicts[k]->state));
    if (verdicts[k]->state == TrackState::kDamaged || verdicts[k]->state == TrackState::kStale) {
      result.findings.push_back({tracks[k], *verdicts[k]});
    }
  }
  return result;
}

}  // namespace korvane
