// TagLib streams on POSIX, where a file name is the path's bytes and a held
// file is reached through a copy of its descriptor.
#include <unistd.h>

#include <taglib/tfilestream.h>

#include "convert/tag_stream.h"

namespace korvane {

std::unique_ptr<TagLib::IOStream> OpenTagStream(const std::string& path, bool read_only) {
  return std::make_unique<TagLib::FileStream>(path.c_str(), read_only);
}

std::unique_ptr<TagLib::IOStream> OpenTagStream(const HeldFile& file) {
  // The stream closes the descriptor it is given: a copy of the held one.
  // It shares the held one's offset, which nothing else uses.
  const int fd = ::dup(static_cast<int>(file.NativeHandle()));
  auto stream = std::make_unique<TagLib::FileStream>(fd, false);
  if (!stream->isOpen() && fd >= 0) ::close(fd);
  return stream;
}

}  // namespace korvane
