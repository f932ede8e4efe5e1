// Which names of an input folder are its art.
#include "engine/folder_art.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

// Cover, folder and front have to be the whole name before the extension, so covers.jpg and my
// cover.jpg fail, while albumart only has to begin it, so AlbumArtSmall.jpg passes. Letters match
// in either case, and the extension is what follows the last dot: cover.jpg.txt is no picture.
TEST(FolderArtTest, CoverFolderFrontAndAlbumArtPicturesCount) {
  struct Case {
    std::string name;
    bool art;
  };
  const Case cases[] = {
      {"cover.jpg", true},
      {"folder.jpeg", true},
      {"front.png", true},
      {"Folder.PNG", true},
      {"COVER.JpG", true},
      {"albumart.jpg", true},
      {"AlbumArtSmall.jpg", true},
      {"AlbumArt_{7C1E2F}_Large.jpg", true},
      {"back.jpg", false},
      {"cover.gif", false},
      {"cover.bmp", false},
      {"cover", false},
      {"cover.jpg.txt", false},
      {"cover.backup.jpg", false},
      {"my cover.jpg", false},
      {"covers.jpg", false},
      {"album.jpg", false},
      {"albumar.jpg", false},
      {".jpg", false},
      {"", false},
      {"01 Song.flac", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsFolderArt(c.name), c.art);
  }
}

}  // namespace
}  // namespace korvane
