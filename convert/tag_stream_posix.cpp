// TagLib streams on POSIX, where a file name is the path's bytes.
#include <taglib/tfilestream.h>

#include "convert/tag_stream.h"

namespace korvane {

std::unique_ptr<TagLib::IOStream> OpenTagStream(const std::string& path, bool read_only) {
  return std::make_unique<TagLib::FileStream>(path.c_str(), read_only);
}

}  // namespace korvane
