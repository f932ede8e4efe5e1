// Where a run's entries stand on the disk: a folder root and a relative
// path are joined here and nowhere else, and the few pieces of a relative
// path that the stages take apart.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// `relative` (no leading separator; empty for the root itself) below the
// folder root `root` (absolute, ending in the separator): "/out/" and
// "Artist/01.mp3" give "/out/Artist/01.mp3".
std::string JoinPath(std::string_view root, std::string_view relative);

// The scan root of a folder root: the root without its last character, the
// separator ("/out/" gives "/out", "/" gives the empty text, the root of
// the file system).
std::string ScanRoot(std::string_view root);

// The folder of a relative path: everything before its last separator,
// empty for an entry of the root ("Artist/Album/01.flac" gives
// "Artist/Album", "01.flac" gives "").
std::string_view ParentFolder(std::string_view relative);

// True when the relative path `path` lies below the relative folder
// `folder`, compared exactly ("Artist/Album" lies below "Artist"; the
// empty folder, the root, holds every path but itself).
bool LiesBelow(std::string_view path, std::string_view folder);

}  // namespace korvane
