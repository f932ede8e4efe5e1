// Which audio an MP3 was made from, as the MP3 keeps it in an ID3v2 TXXX
// frame named KORVANE_SOURCE: the MD5 signature of the decoded audio that a
// FLAC stream carries, or else the source file's size and modification
// time. Kept so that an update can tell a source whose tags changed from one
// whose audio changed. The frame's text form is here too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/file_system.h"

namespace korvane {

// The description of the TXXX frame that holds the identity.
inline constexpr std::string_view kSourceFrame = "KORVANE_SOURCE";

// A FLAC stream's MD5 signature of its decoded audio (STREAMINFO).
using AudioMd5 = std::array<std::uint8_t, 16>;

// Two identities are equal for the same signature (the same audio, however
// the tags differ), or for the same size and time (the same file as it was,
// as far as a file without a signature tells). A signature never equals a
// size and time.
using SourceIdentity = std::variant<AudioMd5, FileStat>;

// The frame's text, plain ASCII: "md5:" followed by the signature's 32
// lower-case hexadecimal digits, e.g.
//   md5:0d3e5b1c9a6f4e2b8c7d1a0f3e2d4c5b
// or "size:" with the size in decimal bytes, a blank, and "mtime:" with the
// time in UTC to the nanosecond, e.g.
//   size:4817233 mtime:2024-03-05T18:04:09.123456700Z
std::string IdentityText(const SourceIdentity& identity);

// The identity that a text of IdentityText's form gives; nullopt for every
// other text (another program's frame of that name, a damaged one).
std::optional<SourceIdentity> ParseIdentity(std::string_view text);

}  // namespace korvane
