// The table of track kinds: every kind of file that a run treats as a track,
// one row per extension, with what becomes of it (copied as it is, or
// converted to MP3 by its decoder and the encoder), its decoder's tool and
// command line on each system, where its tags are read, its output's
// extension, and whether the window takes it. Matching and the run
// (engine/), the pipelines and the tools (convert/) and the help texts all
// read this table, so a new format is a row here, plus a pipeline only where
// it needs one.
//
// It lives in convert/ and is header-only data: the engine and the
// conversion are peers over the platform layer, and the engine names it as
// it names the conversion's outcomes (convert/conversion_outcome.h),
// without linking any conversion code. Which row's decoder a build runs is
// picked by the platform's tools body (convert/tools_*.cpp, DecoderOf).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "convert/tags.h"

namespace korvane {

// A row of the table, by name; TrackKindRows() is in this order. The
// window's converted kinds keep the first places, which they had before
// the table.
enum class TrackKind : std::uint8_t {
  kFlac,
  kOgg,
  kApe,
  kMp3,
  kWma,
  kM4a,
  kMp4,
  kWavPack,
  kWav,
  kAiff,
  kAif,
  kOpus,
  kMusepack,
};

// Whether a decoder can write its WAV stream to its standard output (given
// kStandardStream, convert/tools.h, in its WAV file's place), so that a
// conversion may run through a pipe.
enum class Pipes : std::uint8_t {
  kNever,
  kAlways,
  // Only when the tool at its path is our own adapter over ffmpeg: an
  // installed program that a POSIX build links there in its place is not
  // known to.
  kWhenOurAdapter,
};

// A decoder on one system.
struct DecoderSpec {
  // The tool's path below the tools folder, with the system's separator.
  std::string_view tool{};
  // The arguments after the tool, separated by one blank: "{input}" stands
  // for the track's path and "{wav}" for the WAV file's (both quoted in the
  // shown text), any other word is passed and shown as it is.
  std::string_view arguments{};
  Pipes pipes = Pipes::kNever;
};

struct TrackKindRow {
  TrackKind kind;
  // Compared exactly with a file's extension (ExtensionOf): ".flac", never
  // ".FLAC".
  std::string_view extension;
  // What the help texts call the format.
  std::string_view format;
  // Converted to MP3 by its decoder and LAME; false: copied as it is.
  bool converted = false;
  // The decoders of a converted kind; empty for a copied one.
  DecoderSpec posix{};
  DecoderSpec win32{};
  // LAME's -V for a converted kind.
  std::string_view quality{};
  // Where a converted kind keeps its tags; none for a copied one.
  std::optional<TagSource> tags{};
  // The extension of its output file: its own for a copied kind, ".mp3" for
  // a converted one.
  std::string_view output_extension;
  // One of the window's kinds (".mp3", ".wma", ".flac", ".ogg", ".ape"); the
  // others are converted only when a run is told to (RunOptions::kinds).
  bool window = false;
};

namespace track_kinds_detail {

constexpr TrackKindRow Copied(TrackKind kind, std::string_view ext, std::string_view format) {
  return {
      .kind = kind, .extension = ext, .format = format, .output_extension = ext, .window = true};
}

// The ffmpeg adapter (convert/decode_adapter_main.cpp) for the kinds that
// have no tool of their own; ffmpeg learns the codec from the file, not from
// its name. A Windows program folder has it as APE\MAC.exe, beside the
// ffmpeg.exe it runs, which gets no pipe there.
inline constexpr DecoderSpec kAdapterPosix{"FFmpeg/decode", "{input} {wav} -d", Pipes::kAlways};
inline constexpr DecoderSpec kAdapterWin32{"APE\\MAC.exe", "{input} {wav} -d", Pipes::kNever};

// A kind converted by the adapter like FLAC (-V 0), only when a run is told
// to take it.
constexpr TrackKindRow ByAdapter(TrackKind kind, std::string_view ext, std::string_view format,
                                 TagSource tags) {
  return {.kind = kind,
          .extension = ext,
          .format = format,
          .converted = true,
          .posix = kAdapterPosix,
          .win32 = kAdapterWin32,
          .quality = "0",
          .tags = tags,
          .output_extension = ".mp3"};
}

// Every argument is the same on both systems but the Ogg Vorbis decoder's
// output option: oggdec of vorbis-tools names its output file with "-o", the
// Windows oggdec.exe with "-w". flac -o -, oggdec -o - and lame's "-" input
// are the tools' own; on Windows flac.exe and oggdec.exe write "-" in binary
// mode, while MAC.exe hands its decoding on to a program of its own, which
// gets no pipe.
inline constexpr std::array kRows = {
    TrackKindRow{.kind = TrackKind::kFlac,
                 .extension = ".flac",
                 .format = "FLAC",
                 .converted = true,
                 .posix = {"FLAC/flac", "-d {input} -o {wav}", Pipes::kAlways},
                 .win32 = {"FLAC\\flac.exe", "-d {input} -o {wav}", Pipes::kAlways},
                 .quality = "0",
                 .tags = TagSource::kFlac,
                 .output_extension = ".mp3",
                 .window = true},
    TrackKindRow{.kind = TrackKind::kOgg,
                 .extension = ".ogg",
                 .format = "Ogg Vorbis",
                 .converted = true,
                 .posix = {"OGG/oggdec", "-o {wav} {input}", Pipes::kAlways},
                 .win32 = {"OGG\\oggdec.exe", "-w {wav} {input}", Pipes::kAlways},
                 .quality = "1",
                 .tags = TagSource::kOgg,
                 .output_extension = ".mp3",
                 .window = true},
    TrackKindRow{.kind = TrackKind::kApe,
                 .extension = ".ape",
                 .format = "Monkey's Audio",
                 .converted = true,
                 .posix = {"APE/mac", "{input} {wav} -d", Pipes::kWhenOurAdapter},
                 .win32 = {"APE\\MAC.exe", "{input} {wav} -d", Pipes::kNever},
                 .quality = "0",
                 .tags = TagSource::kApe,
                 .output_extension = ".mp3",
                 .window = true},
    Copied(TrackKind::kMp3, ".mp3", "MP3"),
    Copied(TrackKind::kWma, ".wma", "WMA"),
    ByAdapter(TrackKind::kM4a, ".m4a", "ALAC and AAC", TagSource::kMp4),
    ByAdapter(TrackKind::kMp4, ".mp4", "ALAC and AAC", TagSource::kMp4),
    ByAdapter(TrackKind::kWavPack, ".wv", "WavPack", TagSource::kWavPack),
    ByAdapter(TrackKind::kWav, ".wav", "WAV", TagSource::kWav),
    ByAdapter(TrackKind::kAiff, ".aiff", "AIFF", TagSource::kAiff),
    ByAdapter(TrackKind::kAif, ".aif", "AIFF", TagSource::kAiff),
    ByAdapter(TrackKind::kOpus, ".opus", "Opus", TagSource::kOpus),
    ByAdapter(TrackKind::kMusepack, ".mpc", "Musepack", TagSource::kMusepack),
};

constexpr bool RowsInOrder() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (static_cast<std::size_t>(kRows[i].kind) != i) return false;
  }
  return true;
}
static_assert(RowsInOrder(), "each row stands at its kind's place");
static_assert(kRows.size() <= 32, "a set of kinds (TrackKinds) holds 32");

}  // namespace track_kinds_detail

// Every row, in TrackKind's order.
constexpr const auto& TrackKindRows() { return track_kinds_detail::kRows; }

constexpr const TrackKindRow& RowOf(TrackKind kind) {
  return track_kinds_detail::kRows[static_cast<std::size_t>(kind)];
}

// The row whose extension is exactly `ext`; null for any other.
constexpr const TrackKindRow* TrackKindOf(std::string_view ext) {
  for (const TrackKindRow& row : track_kinds_detail::kRows) {
    if (row.extension == ext) return &row;
  }
  return nullptr;
}

// A set of track kinds: those a run treats as tracks.
class TrackKinds {
 public:
  constexpr TrackKinds() = default;

  // The window's kinds: ".mp3", ".wma", ".flac", ".ogg", ".ape".
  static constexpr TrackKinds Window() {
    TrackKinds kinds;
    for (const TrackKindRow& row : track_kinds_detail::kRows) {
      if (row.window) kinds.Add(row.kind);
    }
    return kinds;
  }
  // Every row of the table.
  static constexpr TrackKinds All() {
    TrackKinds kinds;
    for (const TrackKindRow& row : track_kinds_detail::kRows) kinds.Add(row.kind);
    return kinds;
  }

  constexpr TrackKinds& Add(TrackKind kind) {
    bits_ |= Bit(kind);
    return *this;
  }
  constexpr bool Has(TrackKind kind) const { return (bits_ & Bit(kind)) != 0; }
  // The row of `ext` when it is in the set; null otherwise.
  constexpr const TrackKindRow* Find(std::string_view ext) const {
    const TrackKindRow* row = TrackKindOf(ext);
    return row != nullptr && Has(row->kind) ? row : nullptr;
  }

  friend constexpr bool operator==(TrackKinds, TrackKinds) = default;

 private:
  static constexpr std::uint32_t Bit(TrackKind kind) {
    return std::uint32_t{1} << static_cast<unsigned>(kind);
  }
  std::uint32_t bits_ = 0;
};

}  // namespace korvane
