// Playlists in the mirror: a ".m3u" or ".m3u8" file of the input written to
// the output with its entries pointing at the mirror's tracks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_bytes.h"
#include "platform/file_system.h"

namespace korvane {

// How a playlist's bytes are text.
enum class PlaylistEncoding {
  kUtf8,            // ".m3u8"
  kSystemCodePage,  // ".m3u": the ANSI code page on Windows, UTF-8 on Linux
};

// The encoding of a file named `name` when it is a playlist: ".m3u8" or
// ".m3u" as its extension, ignoring the case of ASCII letters ("LIST.M3U"
// counts); nullopt for every other name.
std::optional<PlaylistEncoding> PlaylistEncodingOf(std::string_view name);

// What the run knows of the input: for a relative input path (names
// separated by the system's separator, no "." or ".." among them, as the
// entry names them, so a lookup that ignores case on Windows is the
// caller's), the relative output path of the input track it names (the
// extension ".mp3" for a converted track, mapped names with the name
// mapping), with one name for each name of the input path; nullopt when it
// names no input track.
using TrackLookup = std::function<std::optional<std::string>(const std::string& relative)>;

// Where a playlist stands.
struct PlaylistPlace {
  // The playlist's folder relative to the input root, names separated by the
  // system's separator, no separator at either end; empty for the root.
  std::string folder;
  // The two folder roots, each ending in the system's separator.
  std::string input_root;
  std::string output_root;
};

// The playlist `bytes` with its entries rewritten for the output tree.
// Lines end in CR LF, LF or CR, each kept as it is, as is a last line
// without one. A line that is empty or starts with "#" (#EXTM3U, #EXTINF,
// any other) is kept byte for byte, as is every entry that names no input
// track (a track not in the input, a URL, a path outside the input root, a
// folder). Otherwise an entry is
// - relative (to the playlist's folder): it stays relative to the
//   playlist's folder in the output, and keeps its form: the leading "." and
//   ".." names and the separators as written ("/" and, where "/" names no
//   track, "\" are separators on POSIX systems; both on Windows), with each
//   name after them replaced by its output name; an entry with "." or ".."
//   among its names, or two separators in a row, is written in its shortest
//   form;
// - absolute into the input tree (POSIX "/…"; Windows "D:\…" or
//   "\\server\share\…", the input root's names matched under the system's
//   name rule):
//   the output root followed by the track's output path, with the entry's
//   separator ("/" for both on Windows when the entry was written with it).
// Windows entries rooted without a drive ("\Music\…") or relative to a
// drive's current folder ("D:Music\…") name no track.
// Text: kUtf8 is UTF-8; kSystemCodePage is the system's code page
// (platform/code_page.h). A UTF-8 byte-order mark at the start is kept and
// makes the playlist UTF-8 whatever its extension. A rewritten entry of a
// code-page playlist takes "?" for a character of the output root that the
// code page cannot hold.
std::string RewritePlaylist(std::string_view bytes, PlaylistEncoding encoding,
                            const PlaylistPlace& place, const TrackLookup& lookup);

// Writes the playlist `from` (a ".m3u" or ".m3u8" file of the input at the
// place `place`) to `to` with its entries rewritten, keeping its
// modification time. A playlist that the rewrite leaves as it is, is copied
// (FileSystem::CopyFile, which keeps its permission bits too); another is
// made under a TemporarySibling name of `to` (FileBytes::Create) and put in
// place by FileSystem::ReplaceFile, so nothing half-written ever stands at
// `to`, and a failure leaves no temporary file. kDone when it stands at
// `to`; kNameRefused when the output's file system refuses a name;
// kDiskFull when it has no room for the playlist; kFailed when `from`
// cannot be read or any other step fails (an existing `to` then stays as it
// was on every failure).
FileOutcome TransferPlaylist(FileSystem& fs, FileBytes& files, const std::string& from,
                             const std::string& to, const PlaylistPlace& place,
                             const TrackLookup& lookup);

// The two steps of TransferPlaylist, for a run that first compares what it
// would write with the copy that stands: the bytes of the playlist `from`
// rewritten (nullopt when it cannot be read), and the rewritten bytes put
// in place at `to` as TransferPlaylist puts them (copied when they are the
// source's own, which it reads again to tell).
std::optional<std::string> RewrittenPlaylist(FileBytes& files, const std::string& from,
                                             const PlaylistPlace& place, const TrackLookup& lookup);
FileOutcome PlacePlaylist(FileSystem& fs, FileBytes& files, const std::string& from,
                          const std::string& to, std::string_view rewritten);

}  // namespace korvane
