// Playlist entries rewritten for the mirror, and the playlist's transfer (see
// the header).
#include "engine/playlist.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/name_compare.h"
#include "platform/path.h"

namespace korvane {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Windows takes "/" and "\" both as separators and has drive letters.
bool WindowsPaths() { return PathSeparator() == '\\'; }

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One name of a path as written, with the separator that follows it (none
// after the last).
struct Piece {
  std::string name;
  char separator = '\0';
};

std::vector<Piece> Split(std::string_view text, std::string_view separators) {
  std::vector<Piece> pieces;
  while (true) {
    const std::size_t end = text.find_first_of(separators);
    Piece piece{std::string(text.substr(0, end))};
    if (end == std::string_view::npos) {
      pieces.push_back(std::move(piece));
      return pieces;
    }
    piece.separator = text[end];
    pieces.push_back(std::move(piece));
    text.remove_prefix(end + 1);
  }
}

std::vector<std::string> Names(std::string_view path, char separator) {
  std::vector<std::string> names;
  if (path.empty()) return names;
  for (Piece& p : Split(path, std::string_view(&separator, 1))) names.push_back(std::move(p.name));
  return names;
}

std::string Joined(const std::vector<std::string>& names, std::size_t from, char separator) {
  std::string out;
  for (std::size_t i = from; i < names.size(); ++i) {
    if (i > from) out += separator;
    out += names[i];
  }
  return out;
}

// `names` with "." and ".." resolved and empty names dropped; nullopt when
// a ".." would leave the path's first name behind.
std::optional<std::vector<std::string>> Resolved(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names) {
    if (n.empty() || n == ".") continue;
    if (n == "..") {
      if (out.empty()) return std::nullopt;
      out.pop_back();
    } else {
      out.push_back(n);
    }
  }
  return out;
}

// The output names of the input path `path` by the lookup, one for each
// input name; nullopt when it names no track.
std::optional<std::vector<std::string>> OutputNames(const std::vector<std::string>& path,
                                                    const TrackLookup& lookup) {
  if (path.empty()) return std::nullopt;
  const std::optional<std::string> output = lookup(Joined(path, 0, PathSeparator()));
  if (!output) return std::nullopt;
  std::vector<std::string> names = Names(*output, PathSeparator());
  if (names.size() != path.size()) return std::nullopt;
  return names;
}

// A relative entry split at `separators`, rewritten; nullopt when it names
// no input track that way.
std::optional<std::string> RewriteRelative(std::string_view entry, std::string_view separators,
                                           const PlaylistPlace& place, const TrackLookup& lookup) {
  const std::vector<Piece> pieces = Split(entry, separators);
  const std::vector<std::string> folder = Names(place.folder, PathSeparator());
  // The leading "." and ".." names, kept as written.
  std::size_t lead = 0;
  std::size_t depth = folder.size();
  while (lead < pieces.size() && (pieces[lead].name == "." || pieces[lead].name == "..")) {
    if (pieces[lead].name == "..") {
      if (depth == 0) return std::nullopt;  // above the input root
      --depth;
    }
    ++lead;
  }
  bool plain = lead < pieces.size();
  for (std::size_t i = lead; i < pieces.size(); ++i) {
    const std::string& n = pieces[i].name;
    plain = plain && !n.empty() && n != "." && n != "..";
  }
  std::vector<std::string> written(folder);
  for (const Piece& p : pieces) written.push_back(p.name);
  const auto path = Resolved(written);
  if (!path) return std::nullopt;
  const auto output = OutputNames(*path, lookup);
  if (!output) return std::nullopt;

  std::string out;
  if (plain) {
    // The input path is the folder's first `depth` names and the entry's
    // names after the lead; so is the output path, mapped.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      out += i < lead ? pieces[i].name : (*output)[depth + i - lead];
      if (pieces[i].separator != '\0') out += pieces[i].separator;
    }
    return out;
  }
  // The shortest form: up from the playlist's folder to the folder that it
  // shares with the track, then down.
  std::size_t common = 0;
  while (common < folder.size() && common + 1 < path->size() && folder[common] == (*path)[common]) {
    ++common;
  }
  const std::size_t first = entry.find_first_of(separators);
  const char separator = first == std::string_view::npos ? PathSeparator() : entry[first];
  for (std::size_t i = common; i < folder.size(); ++i) out += std::string("..") + separator;
  return out + Joined(*output, common, separator);
}

// An absolute path split into where it is anchored (POSIX "/", Windows a
// drive "D:" or "\\" for a server) and its names; nullopt for a text that is
// no absolute path.
struct Absolute {
  std::string anchor;
  std::vector<std::string> names;
  char separator = '/';  // the first one written after the anchor
};

std::optional<Absolute> SplitAbsolute(std::string_view path) {
  const std::string_view separators = WindowsPaths() ? "/\\" : "/";
  const auto is_separator = [&](char c) { return separators.find(c) != std::string_view::npos; };
  Absolute a;
  std::string_view rest;
  if (!WindowsPaths()) {
    if (path.empty() || path[0] != '/') return std::nullopt;
    a.anchor.assign(1, '/');
    rest = path.substr(1);
  } else if (path.size() >= 3 && path[1] == ':' && is_separator(path[2]) &&
             ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    a.anchor = std::string(path.substr(0, 2));
    a.separator = path[2];
    rest = path.substr(3);
  } else if (path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) &&
             !is_separator(path[2])) {
    a.anchor.assign(2, '\\');
    a.separator = path[0];
    rest = path.substr(2);
  } else {
    return std::nullopt;
  }
  const std::size_t first = rest.find_first_of(separators);
  if (a.anchor == "/" && first != std::string_view::npos) a.separator = rest[first];
  std::vector<std::string> names;
  for (Piece& p : Split(rest, separators)) names.push_back(std::move(p.name));
  // ".." at the anchor stays there, as the systems resolve it.
  for (const std::string& n : names) {
    if (n.empty() || n == ".") continue;
    if (n == "..") {
      if (!a.names.empty()) a.names.pop_back();
    } else {
      a.names.push_back(n);
    }
  }
  return a;
}

std::optional<std::string> RewriteAbsolute(std::string_view entry, const PlaylistPlace& place,
                                           const TrackLookup& lookup) {
  const auto written = SplitAbsolute(entry);
  const auto root = SplitAbsolute(place.input_root);
  if (!written || !root || written->names.size() <= root->names.size() ||
      !SameFileName(written->anchor, root->anchor)) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < root->names.size(); ++i) {
    if (!SameFileName(written->names[i], root->names[i])) return std::nullopt;
  }
  const std::vector<std::string> path(
      written->names.begin() + static_cast<std::ptrdiff_t>(root->names.size()),
      written->names.end());
  const auto output = OutputNames(path, lookup);
  if (!output) return std::nullopt;
  std::string out = place.output_root;
  if (WindowsPaths() && written->separator == '/') {
    for (char& c : out) {
      if (c == '\\') c = '/';
    }
  }
  return out + Joined(*output, 0, written->separator);
}

// The entry `text` (UTF-8) rewritten; nullopt when it names no input track.
std::optional<std::string> RewriteEntry(const std::string& text, const PlaylistPlace& place,
                                        const TrackLookup& lookup) {
  if (SplitAbsolute(text)) return RewriteAbsolute(text, place, lookup);
  if (WindowsPaths()) {
    // Rooted without a drive, or on a drive without a root: not below the
    // input root in any way the playlist's reader would agree on.
    if (text[0] == '/' || text[0] == '\\' || (text.size() >= 2 && text[1] == ':')) {
      return std::nullopt;
    }
    return RewriteRelative(text, "/\\", place, lookup);
  }
  if (auto out = RewriteRelative(text, "/", place, lookup)) return out;
  // A playlist made on Windows separates with "\", which a POSIX name may
  // hold: the name as written is tried first.
  if (text.find('\\') == std::string::npos) return std::nullopt;
  return RewriteRelative(text, "/\\", place, lookup);
}

}  // namespace

std::optional<PlaylistEncoding> PlaylistEncodingOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view ext = name.substr(dot);
  if (SameIgnoringAsciiCase(ext, ".m3u8")) return PlaylistEncoding::kUtf8;
  if (SameIgnoringAsciiCase(ext, ".m3u")) return PlaylistEncoding::kSystemCodePage;
  return std::nullopt;
}

std::string RewritePlaylist(std::string_view bytes, PlaylistEncoding encoding,
                            const PlaylistPlace& place, const TrackLookup& lookup) {
  std::string out;
  out.reserve(bytes.size());
  bool utf8 = encoding == PlaylistEncoding::kUtf8;
  if (bytes.starts_with(kByteOrderMark)) {
    out += kByteOrderMark;
    bytes.remove_prefix(kByteOrderMark.size());
    utf8 = true;
  }
  while (!bytes.empty()) {
    const std::size_t end = std::min(bytes.find_first_of("\r\n"), bytes.size());
    const std::string_view line = bytes.substr(0, end);
    std::size_t ending = 0;
    if (end < bytes.size()) ending = bytes.substr(end).starts_with("\r\n") ? 2 : 1;
    std::optional<std::string> rewritten;
    if (!line.empty() && line[0] != '#') {
      rewritten = RewriteEntry(utf8 ? std::string(line) : FromSystemCodePage(line), place, lookup);
    }
    if (!rewritten) {
      out += line;
    } else {
      out += utf8 ? *rewritten : ToSystemCodePage(*rewritten);
    }
    out += bytes.substr(end, ending);
    bytes.remove_prefix(end + ending);
  }
  return out;
}

std::optional<std::string> RewrittenPlaylist(FileBytes& files, const std::string& from,
                                             const PlaylistPlace& place,
                                             const TrackLookup& lookup) {
  const std::optional<std::string> bytes = files.Read(from);
  if (!bytes) return std::nullopt;
  const PlaylistEncoding encoding =
      PlaylistEncodingOf(FileNamePart(from)).value_or(PlaylistEncoding::kUtf8);
  return RewritePlaylist(*bytes, encoding, place, lookup);
}

FileOutcome PlacePlaylist(FileSystem& fs, FileBytes& files, const std::string& from,
                          const std::string& to, std::string_view rewritten) {
  const std::optional<std::string> bytes = files.Read(from);
  if (!bytes) return FileOutcome::kFailed;
  if (rewritten == *bytes) return fs.CopyFile(from, to);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = TemporarySibling(to);
    const FileOutcome made = files.Create(temp, rewritten, from);
    // A crash of an earlier process of the same id may have left that name.
    if (made == FileOutcome::kFailed && fs.Attributes(temp).has_value()) continue;
    if (made != FileOutcome::kDone) return made;
    const FileOutcome placed = fs.ReplaceFile(temp, to);
    if (placed != FileOutcome::kDone) fs.DeleteFile(temp);
    return placed;
  }
  return FileOutcome::kFailed;
}

FileOutcome TransferPlaylist(FileSystem& fs, FileBytes& files, const std::string& from,
                             const std::string& to, const PlaylistPlace& place,
                             const TrackLookup& lookup) {
  const std::optional<std::string> rewritten = RewrittenPlaylist(files, from, place, lookup);
  if (!rewritten) return FileOutcome::kFailed;
  return PlacePlaylist(fs, files, from, to, *rewritten);
}

}  // namespace korvane
