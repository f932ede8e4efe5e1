// Opening a file for TagLib by a UTF-8 path: the one place where a path
// meets TagLib's file names, which differ per OS (a byte string on POSIX,
// UTF-16 on Windows). One body per OS.
#pragma once

#include <memory>
#include <string>

#include <taglib/tiostream.h>

#include "platform/held_file.h"

namespace korvane {

// A stream on the file at `path`, read-only or for reading and writing.
// Never null; when the file cannot be opened so, the stream's isOpen() is
// false (TagLib opens a file it may not write read-only: check readOnly()).
std::unique_ptr<TagLib::IOStream> OpenTagStream(const std::string& path, bool read_only);

// A stream for reading and writing on the file that `file` holds, never by
// a name that another user could have replaced: POSIX through the held
// descriptor; Windows by its path, which nobody can delete or rename while
// it is held. Never null; isOpen() is false when it cannot be opened so.
std::unique_ptr<TagLib::IOStream> OpenTagStream(const HeldFile& file);

}  // namespace korvane
