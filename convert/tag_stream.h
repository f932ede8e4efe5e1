// Opening a file for TagLib by a UTF-8 path: the one place where a path
// meets TagLib's file names, which differ per OS (a byte string on POSIX,
// UTF-16 on Windows). One body per OS.
#pragma once

#include <memory>
#include <string>

#include <taglib/tiostream.h>

namespace korvane {

// A stream on the file at `path`, read-only or for reading and writing.
// Never null; when the file cannot be opened so, the stream's isOpen() is
// false (TagLib opens a file it may not write read-only: check readOnly()).
std::unique_ptr<TagLib::IOStream> OpenTagStream(const std::string& path, bool read_only);

}  // namespace korvane
