// Which files of an input folder are its art: the pictures that players look
// for beside the tracks.
#pragma once

#include <string_view>

namespace korvane {

// True when `name` (a file's name, without its folder) is folder art: its
// extension is ".jpg", ".jpeg" or ".png" and the part before it is "cover",
// "folder" or "front" or starts with "albumart", all ignoring the case of
// ASCII letters. "Folder.PNG" and "AlbumArt_{GUID}_Large.jpg" are art;
// "back.jpg", "cover.gif", "cover.jpg.txt", "my cover.jpg" and ".jpg" are
// not.
bool IsFolderArt(std::string_view name);

}  // namespace korvane
