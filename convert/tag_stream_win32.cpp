// TagLib streams on Windows, where TagLib opens a file by its UTF-16 name
// (CreateFileW): any script and paths past 260 characters open.
#include <taglib/tfilestream.h>

#include "convert/tag_stream.h"
#include "platform/path.h"

namespace korvane {

std::unique_ptr<TagLib::IOStream> OpenTagStream(const std::string& path, bool read_only) {
  const std::wstring wide = SystemWidePath(path);
  return std::make_unique<TagLib::FileStream>(wide.c_str(), read_only);
}

std::unique_ptr<TagLib::IOStream> OpenTagStream(const HeldFile& file) {
  return OpenTagStream(file.path(), false);
}

}  // namespace korvane
