// ffprobe and ffmpeg as readers of tags, and FLAC metadata surgery.
#include "tests/support/tagged_media.h"

#include <taglib/apefile.h>
#include <taglib/apetag.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace korvane::testing {

std::map<std::string, std::string> ProbeTags(ProcessRunner& runner, const std::string& ffprobe,
                                             const std::string& mp3, const std::string& scratch) {
  const std::string& out = scratch;
  std::map<std::string, std::string> tags;
  if (runner.RunAndWait(PlainArguments({ffprobe, "-v", "error", "-show_entries", "format_tags",
                                        "-of", "default=noprint_wrappers=1", "-o", out, mp3})) !=
      0) {
    return tags;
  }
  const std::string text = ReadFile(out);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const std::size_t eq = line.find('=');
    if (line.rfind("TAG:", 0) == 0 && eq != std::string::npos) {
      tags[line.substr(4, eq - 4)] = line.substr(eq + 1);
    }
    start = end + 1;
  }
  return tags;
}

Id3Frames WalkId3v2(const std::string& file) {
  Id3Frames result;
  if (file.size() < 10 || file.compare(0, 3, "ID3") != 0) return result;
  result.version = static_cast<unsigned char>(file[3]);
  std::size_t size = 0;
  for (int i = 6; i < 10; ++i) size = size << 7U | (static_cast<unsigned char>(file[i]) & 0x7FU);
  const std::size_t end = std::min(file.size(), 10 + size);
  result.end = end;
  std::size_t pos = 10;
  while (pos + 10 <= end && file[pos] != '\0') {
    std::size_t length = 0;  // not synchsafe in version 2.3
    for (std::size_t i = 4; i < 8; ++i) {
      length = length << 8U | static_cast<unsigned char>(file[pos + i]);
    }
    result.frames.emplace(file.substr(pos, 4), file.substr(pos + 10, length));
    pos += 10 + length;
  }
  return result;
}

std::optional<std::string> ExtractCover(ProcessRunner& runner, const std::string& ffmpeg,
                                        const std::string& mp3, const std::string& scratch) {
  const std::string& out = scratch;
  if (runner.RunAndWait(PlainArguments({ffmpeg, "-v", "quiet", "-y", "-i", mp3, "-map", "0:v:0",
                                        "-c", "copy", "-f", "image2", "-update", "1", out})) != 0) {
    return std::nullopt;
  }
  return ReadFile(out);
}

std::size_t FlacBlock(const std::string& path, unsigned type) {
  const std::string bytes = ReadFile(path);
  std::size_t pos = 4;  // after "fLaC"
  while (pos + 4 <= bytes.size()) {
    const auto header = static_cast<unsigned char>(bytes[pos]);
    if ((header & 0x7FU) == type) return pos;
    if ((header & 0x80U) != 0) break;
    std::size_t length = 0;
    for (std::size_t i = 1; i < 4; ++i) {
      length = length << 8U | static_cast<unsigned char>(bytes[pos + i]);
    }
    pos += 4 + length;
  }
  return std::string::npos;
}

void Poke(const std::string& path, std::size_t offset, std::uint32_t value, bool big_endian) {
  std::string bytes = ReadFile(path);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t shift = big_endian ? 8 * (3 - i) : 8 * i;
    bytes.at(offset + i) = static_cast<char>(value >> shift & 0xFFU);
  }
  WriteFile(path, bytes);
}

void DamageFlacComment(const std::string& path) {
  // Block header, vendor length (little-endian) and vendor, field count,
  // first field's length.
  const std::size_t block = FlacBlock(path, 4);
  const std::string bytes = ReadFile(path);
  std::uint32_t vendor = 0;
  for (std::size_t i = 4; i-- > 0;) {
    vendor = vendor << 8U | static_cast<unsigned char>(bytes.at(block + 4 + i));
  }
  Poke(path, block + 4 + 4 + vendor + 4, 0xFFFFF, false);
}

void WriteApeTag(const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& text,
                 const std::vector<ApeCoverItem>& covers) {
  TagLib::APE::File file(path.c_str(), false);
  TagLib::APE::Tag& tag = *file.APETag(true);
  for (const auto& [key, value] : text) {
    tag.addValue(key, TagLib::String(value, TagLib::String::UTF8), false);
  }
  for (const ApeCoverItem& cover : covers) {
    const std::string value = cover.file_name + std::string(1, '\0') + cover.bytes;
    tag.setItem(cover.key,
                TagLib::APE::Item(
                    cover.key,
                    TagLib::ByteVector(value.data(), static_cast<unsigned>(value.size())), true));
  }
  file.save();
}

}  // namespace korvane::testing
