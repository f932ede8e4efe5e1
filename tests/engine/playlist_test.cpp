// Playlists for the mirror: which entries are rewritten and how, the bytes
// that stay as they were (line ends, byte-order mark, comments, the code
// page), and the transfer of a playlist file through a temporary name.
#include "engine/playlist.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_bytes.h"
#include "platform/file_system.h"
#include "tests/platform/by_system.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/system.h"
#include "tests/support/temp_tree.h"

namespace korvane {
namespace {

using testing::FaultyFileSystem;
using testing::FileTime;
using testing::kWindows;
using testing::ModificationTime;
using testing::Native;
using testing::PerSystem;
using testing::SetModificationTime;
using testing::TempTree;

// The tracks of a small input tree and their output paths (written with "/"
// for the system's separator): converted, copied, with mapped names.
TrackLookup Tracks() {
  // Keys are relative to the input root and values to the output root. The copied track maps to
  // itself, so its entry is found and still comes out with the same text.
  const std::map<std::string, std::string> tracks = {
      {"Artist/Album/01 Song.flac", "Artist/Album/01 Song.mp3"},
      {"Artist/Album/02 Copy.mp3", "Artist/Album/02 Copy.mp3"},
      {"Artist/Other/03.ogg", "Artist/Other/03.mp3"},
      {"Live: 1999./CON.flac", "Live_ 1999/CON_.mp3"},
      {"Top.flac", "Top.mp3"},
      {"Artist/Album/Ærø.flac", "Artist/Album/Ærø.mp3"},
      {"Artist/Album/Привет.ape", "Artist/Album/Привет.mp3"},
      {"Artist/Album/AC\\DC.flac", "Artist/Album/AC_DC.mp3"},  // POSIX: "\" in a name
  };
  // The map is captured by value because the lookup is used after this function has returned; a
  // reference to the local map would dangle.
  return [tracks](const std::string& relative) -> std::optional<std::string> {
    for (const auto& [in, out] : tracks) {
      // Names match exactly, case included, on both systems. When a Windows case below differs in
      // case, it does so in the input root, which is not part of the relative path looked up here.
      if (Native(in) == relative) return Native(out);
    }
    // No value means "not an input track", and the entry must then keep its text.
    return std::nullopt;
  };
}

// The playlist sits two folders below the root, so "../Other/03.ogg" resolves to
// Artist/Other/03.ogg, is looked up as Artist/Other/03.mp3 and is written back as
// "../Other/03.mp3". Both root paths end with a separator.
PlaylistPlace AlbumPlace() {
  return PlaylistPlace{Native("Artist/Album"), PerSystem<std::string>("/music/", "D:\\Music\\"),
                       PerSystem<std::string>("/mirror/", "E:\\MP3\\")};
}

// Rewrites one line without a line end, as UTF-8, so these cases depend on neither the code page
// nor the handling of line ends.
std::string RewriteLine(const std::string& line) {
  return RewritePlaylist(line, PlaylistEncoding::kUtf8, AlbumPlace(), Tracks());
}

// One entry and what it must become. Equal texts in both strings mean that the entry has to stay
// untouched.
struct Entry {
  const char* what;
  std::string line;
  std::string rewritten;
};

void ExpectEntries(const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    // The trace names the failing case, and EXPECT rather than ASSERT lets the remaining cases of
    // the table run.
    SCOPED_TRACE(e.what);
    EXPECT_EQ(RewriteLine(e.line), e.rewritten) << e.line;
  }
}

TEST(PlaylistTest, RelativeEntriesKeepTheirForm) {
  // Dots at the front are kept as written: "../Album/01 Song.flac" stays that long although "01
  // Song.mp3" would name the same file. Once dots follow a name, as in "x/../01 Song.flac", the
  // shortest path from the playlist's folder replaces the entry. Separators are taken over one by
  // one, so a mixed entry stays mixed, but a doubled one becomes single.
  ExpectEntries({
      {"a converted track", "01 Song.flac", "01 Song.mp3"},
      {"a copied track", "02 Copy.mp3", "02 Copy.mp3"},
      {"up and down", "../Other/03.ogg", "../Other/03.mp3"},
      {"written with \\", "..\\Other\\03.ogg", "..\\Other\\03.mp3"},
      {"separators as written", "../Other\\03.ogg", "../Other\\03.mp3"},
      {"up to the root", "../../Top.flac", "../../Top.mp3"},
      {"mapped names", "../../Live: 1999./CON.flac", "../../Live_ 1999/CON_.mp3"},
      {"a leading .", "./01 Song.flac", "./01 Song.mp3"},
      {"down into its own folder", "../Album/01 Song.flac", "../Album/01 Song.mp3"},
      {"dots inside: the shortest form", "x/../01 Song.flac", "01 Song.mp3"},
      {"up inside: the shortest form", "../Album/../Other/03.ogg", "../Other/03.mp3"},
      {"a doubled separator", "..//Other/03.ogg", "../Other/03.mp3"},
      {"names in UTF-8", "Ærø.flac", "Ærø.mp3"},
  });
  // A playlist at the input root.
  PlaylistPlace root = AlbumPlace();
  // With an empty folder, entries are already relative to the input root. "../Top.flac" then
  // climbs above it and must stay, even though Top.flac is a track.
  root.folder.clear();
  EXPECT_EQ(RewritePlaylist("Artist/Album/01 Song.flac\nLive: 1999./CON.flac\n../Top.flac\n",
                            PlaylistEncoding::kUtf8, root, Tracks()),
            "Artist/Album/01 Song.mp3\nLive_ 1999/CON_.mp3\n../Top.flac\n");
}

TEST(PlaylistTest, EntriesThatNameNoInputTrackAndCommentsStay) {
  // The lookup knows input names only, so an entry that already has the output's name "01
  // Song.mp3" is left alone. From Artist/Album, three steps up leave the input root, so
  // "../../../Top.flac" must not be mistaken for Top.flac. A leading "#" makes the whole line a
  // comment, even when a track's name follows it.
  ExpectEntries({
      {"no such track", "missing.flac", "missing.flac"},
      {"the output's name", "01 Song.mp3", "01 Song.mp3"},
      {"a folder", "../Other", "../Other"},
      {"above the input root", "../../../Top.flac", "../../../Top.flac"},
      {"a URL", "http://radio.invalid/stream.mp3", "http://radio.invalid/stream.mp3"},
      {"a header", "#EXTM3U", "#EXTM3U"},
      {"a track's line", "#EXTINF:215,Artist - 01 Song.flac", "#EXTINF:215,Artist - 01 Song.flac"},
      {"a comment naming a track", "#01 Song.flac", "#01 Song.flac"},
      {"a blank line", " ", " "},
  });
}

TEST(PlaylistTest, AbsoluteEntriesIntoTheInputTreeMoveToTheOutputTree) {
  // A plain run-time branch, so both tables compile on both systems while only the one whose path
  // rules apply is run.
  if (!kWindows) {
    // On POSIX a backslash can be part of a name: "AC\DC.flac" is one file and becomes
    // "AC_DC.mp3". The relative cases expect "..\Other\03.ogg" to resolve there too, so the
    // rewriting has to allow for both readings.
    ExpectEntries({
        {"into the input", "/music/Artist/Album/01 Song.flac", "/mirror/Artist/Album/01 Song.mp3"},
        {"mapped names", "/music/Live: 1999./CON.flac", "/mirror/Live_ 1999/CON_.mp3"},
        {"dots resolved", "/music/./Artist/../Top.flac", "/mirror/Top.mp3"},
        {"names compare exactly", "/Music/Top.flac", "/Music/Top.flac"},
        {"elsewhere", "/elsewhere/Top.flac", "/elsewhere/Top.flac"},
        {"the input root itself", "/music/", "/music/"},
        {"into the output", "/mirror/Top.mp3", "/mirror/Top.mp3"},
        {"a Windows path is no path here", "D:\\Music\\Top.flac", "D:\\Music\\Top.flac"},
        {"a \\ in a name", "AC\\DC.flac", "AC_DC.mp3"},
    });
  } else {
    // The output root takes on the separator of the entry: "D:/Music/..." becomes "E:/MP3/..."
    // although the root is given with backslashes. "\Music\Top.flac" depends on the current drive
    // and "D:Top.flac" on that drive's current folder, so neither can be tied to the input root
    // and both stay.
    ExpectEntries({
        {"into the input", "D:\\Music\\Artist\\Album\\01 Song.flac",
         "E:\\MP3\\Artist\\Album\\01 Song.mp3"},
        {"names ignore case", "d:\\MUSIC\\Top.flac", "E:\\MP3\\Top.mp3"},
        {"written with /", "D:/Music/Artist/Other/03.ogg", "E:/MP3/Artist/Other/03.mp3"},
        {"mapped names", "D:\\Music\\Live: 1999.\\CON.flac", "E:\\MP3\\Live_ 1999\\CON_.mp3"},
        {"dots resolved", "D:\\Music\\Artist\\..\\Top.flac", "E:\\MP3\\Top.mp3"},
        {"another drive", "C:\\Music\\Top.flac", "C:\\Music\\Top.flac"},
        {"rooted without a drive", "\\Music\\Top.flac", "\\Music\\Top.flac"},
        {"a drive's current folder", "D:Top.flac", "D:Top.flac"},
        {"a server", "\\\\nas\\Music\\Top.flac", "\\\\nas\\Music\\Top.flac"},
    });
    // An input root on a server.
    const PlaylistPlace place{"", "\\\\nas\\share\\Music\\", "E:\\MP3\\"};
    // The server's name is compared without regard to case as well: "\\NAS" falls under the root
    // "\\nas\share\Music\". The entry moves to a drive path and keeps its CR LF.
    EXPECT_EQ(RewritePlaylist("\\\\NAS\\share\\Music\\Top.flac\r\n", PlaylistEncoding::kUtf8, place,
                              Tracks()),
              "E:\\MP3\\Top.mp3\r\n");
  }
}

TEST(PlaylistTest, LineEndsAndTheByteOrderMarkStay) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string rewritten;
  };
  // A CR alone ends a line too: in the mixed case "../../Top.flac" stands between two of them and
  // is found only if neither counts as part of the name. The mark has to be set aside before the
  // first entry is looked up, then written back. Its literal is separate from "01 Song.flac"
  // because a hex escape takes in every hex digit that follows, so "\xBF01" would be one escape
  // out of range.
  const Case cases[] = {
      {"CR LF", "#EXTM3U\r\n#EXTINF:1,x\r\n01 Song.flac\r\n",
       "#EXTM3U\r\n#EXTINF:1,x\r\n01 Song.mp3\r\n"},
      {"LF, and no end on the last line", "01 Song.flac\nmissing.flac\n02 Copy.mp3\n../../Top.flac",
       "01 Song.mp3\nmissing.flac\n02 Copy.mp3\n../../Top.mp3"},
      {"mixed, CR alone and empty lines", "01 Song.flac\r\n\n\r../../Top.flac\r\r\n",
       "01 Song.mp3\r\n\n\r../../Top.mp3\r\r\n"},
      {"a byte-order mark",
       "\xEF\xBB\xBF"
       "01 Song.flac\r\n",
       "\xEF\xBB\xBF"
       "01 Song.mp3\r\n"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole text is compared, so a line end that is added, dropped or changed fails the case
    // just as a wrong name does.
    EXPECT_EQ(RewritePlaylist(c.bytes, PlaylistEncoding::kUtf8, AlbumPlace(), Tracks()),
              c.rewritten);
  }
}

// The code page of a Windows test run: the system's ANSI code page, 1252
// unless the test is registered for another one (see CMakeLists.txt).
int WindowsCodePage() {
  const char* page = std::getenv("KORVANE_TEST_CODE_PAGE");
  // Text that is not a number gives 0 from atoi, which the test's check of the page then refuses
  // on Windows.
  return page == nullptr ? 1252 : std::atoi(page);
}

// A ".m3u" is in the system's code page (UTF-8 on POSIX systems), a ".m3u8"
// in UTF-8 everywhere, and a byte-order mark makes either UTF-8. Lines that
// stay keep their bytes, even those that the code page leaves undefined.
TEST(PlaylistTest, M3uIsInTheSystemCodePage) {
  // Each column is one system: POSIX, Windows with code page 1252, 1251.
  struct Case {
    const char* what;
    PlaylistEncoding encoding;
    // The input for each system; the expected text is at the same index of the next array.
    std::array<std::string, 3> bytes;
    std::array<std::string, 3> rewritten;
  };
  const std::string bom = "\xEF\xBB\xBF";
  // With code page 1251 these bytes read as a name that is no track, so the third column expects
  // the line to keep ".flac".
  const std::string ansi_latin = "\xC6r\xF8";                    // Ærø in 1252, Жrш in 1251
  // The reverse case: under 1252 the bytes are other letters and match nothing, so the second
  // column keeps ".ape".
  const std::string ansi_cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2";  // Привет in 1251
  // The last case gives each system a byte it cannot decode: 0x81 has no character in 1252, 0x98
  // has none in 1251, and neither can start a UTF-8 sequence. A rewriter that decoded and
  // re-encoded the whole text would damage these lines. One is a comment and the other an entry,
  // so both ways of staying are covered.
  const Case cases[] = {
      {".m3u, Latin",
       PlaylistEncoding::kSystemCodePage,
       {"Ærø.flac\r\n", ansi_latin + ".flac\r\n", ansi_latin + ".flac\r\n"},
       {"Ærø.mp3\r\n", ansi_latin + ".mp3\r\n", ansi_latin + ".flac\r\n"}},
      {".m3u, Cyrillic",
       PlaylistEncoding::kSystemCodePage,
       {"Привет.ape\n", ansi_cyrillic + ".ape\n", ansi_cyrillic + ".ape\n"},
       {"Привет.mp3\n", ansi_cyrillic + ".ape\n", ansi_cyrillic + ".mp3\n"}},
      {".m3u8",
       PlaylistEncoding::kUtf8,
       {"Ærø.flac\nПривет.ape\n", "Ærø.flac\nПривет.ape\n", "Ærø.flac\nПривет.ape\n"},
       {"Ærø.mp3\nПривет.mp3\n", "Ærø.mp3\nПривет.mp3\n", "Ærø.mp3\nПривет.mp3\n"}},
      {".m3u with a byte-order mark",
       PlaylistEncoding::kSystemCodePage,
       {bom + "Привет.ape\n", bom + "Привет.ape\n", bom + "Привет.ape\n"},
       {bom + "Привет.mp3\n", bom + "Привет.mp3\n", bom + "Привет.mp3\n"}},
      {"bytes that stay",
       PlaylistEncoding::kSystemCodePage,
       {"#\x81\x98\n\x81.flac\n", "#\x81\x98\n\x81.flac\n", "#\x81\x98\n\x81.flac\n"},
       {"#\x81\x98\n\x81.flac\n", "#\x81\x98\n\x81.flac\n", "#\x81\x98\n\x81.flac\n"}},
  };
  const int page = WindowsCodePage();
  // Has to come before the column is chosen: the choice below takes whatever is not 1252 for 1251,
  // and another page would be measured against the wrong texts. On POSIX the page is not used.
  ASSERT_TRUE(!kWindows || page == 1252 || page == 1251) << page;
  const std::size_t column = !kWindows ? 0 : page == 1252 ? 1 : 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RewritePlaylist(c.bytes[column], c.encoding, AlbumPlace(), Tracks()),
              c.rewritten[column]);
  }
}

TEST(PlaylistTest, EncodingFollowsTheExtension) {
  struct Case {
    const char* name;
    std::optional<PlaylistEncoding> encoding;
  };
  // Only the last extension counts, in either case, and it needs its dot: "list.m3u.txt" and a
  // bare "m3u" are no playlists and give no value.
  const Case cases[] = {
      {"list.m3u", PlaylistEncoding::kSystemCodePage},
      {"LIST.M3U", PlaylistEncoding::kSystemCodePage},
      {"list.m3u8", PlaylistEncoding::kUtf8},
      {"list.M3u8", PlaylistEncoding::kUtf8},
      {"list.pls", std::nullopt},
      {"list.m3u.txt", std::nullopt},
      {"m3u", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaylistEncodingOf(c.name), c.encoding);
  }
}

// Runs transfers on real files in a temporary tree. Replacing and copying go through fs_, which
// records its calls and can be told to fail; reading and creating files go through files_, so they
// do not show up in fs_.calls.
class PlaylistTransferTest : public ::testing::Test {
 protected:
  PlaylistTransferTest() {
    tree_.Folder("in/Artist/Album");
    tree_.Folder("out/Artist/Album");
    // The same place as in AlbumPlace(), with the roots moved into the temporary tree.
    place_ = PlaylistPlace{Native("Artist/Album"), tree_.Path(Native("in/")),
                           tree_.Path(Native("out/"))};
  }

  // Writes the source playlist with a time of its own.
  std::string Source(const std::string& name, const std::string& bytes) {
    const std::string path = tree_.Path(Native("in/Artist/Album/" + name));
    testing::WriteFile(path, bytes);
    // Ten years back, in whole seconds so that every file system keeps it.
    source_time_ = std::chrono::floor<std::chrono::seconds>(ModificationTime(path) -
                                                            std::chrono::hours(24 * 3650));
    // Set after the write, which would itself renew the time. A time ten years old cannot be
    // mistaken for that of a file the transfer has just made.
    SetModificationTime(path, source_time_);
    return path;
  }

  // The path for a target of that name; nothing is created here.
  std::string Target(const std::string& name) const {
    return tree_.Path(Native("out/Artist/Album/" + name));
  }

  // Uses the real file services. A test that needs others in their place calls TransferPlaylist
  // itself.
  FileOutcome Transfer(const std::string& from, const std::string& to) {
    return TransferPlaylist(fs_, *files_, from, to, place_, Tracks());
  }

  // The time of the latest source only: the next call of Source() overwrites it, so a target's
  // time has to be checked before another source is written.
  FileTime source_time_{};
  TempTree tree_;
  FaultyFileSystem fs_;
  std::unique_ptr<FileBytes> files_ = CreateNativeFileBytes();
  PlaylistPlace place_;
};

TEST_F(PlaylistTransferTest, ARewrittenPlaylistKeepsItsSourcesTime) {
  const std::string from = Source("list.m3u8", "#EXTM3U\r\n01 Song.flac\r\n");
  // A target that already exists must be replaced, not treated as an obstacle.
  tree_.File("out/Artist/Album/list.m3u8", "an older copy\r\n");
  EXPECT_EQ(Transfer(from, Target("list.m3u8")), FileOutcome::kDone);
  EXPECT_EQ(tree_.Read("out/Artist/Album/list.m3u8"), "#EXTM3U\r\n01 Song.mp3\r\n");
  EXPECT_EQ(ModificationTime(Target("list.m3u8")), source_time_);
  // Put in place from a temporary name, which is gone.
  EXPECT_EQ(fs_.calls.size(), 1u);
  // The exact listing shows that no temporary file remains beside the playlist.
  EXPECT_EQ(tree_.List("out/Artist/Album"), std::vector<std::string>{"out/Artist/Album/list.m3u8"});
}

TEST_F(PlaylistTransferTest, APlaylistThatStaysAsItIsIsCopied) {
  const std::string from = Source("list.m3u", "#EXTM3U\nmissing.flac\n");
  EXPECT_EQ(Transfer(from, Target("list.m3u")), FileOutcome::kDone);
  EXPECT_EQ(tree_.Read("out/Artist/Album/list.m3u"), "#EXTM3U\nmissing.flac\n");
  EXPECT_EQ(ModificationTime(Target("list.m3u")), source_time_);
  ASSERT_EQ(fs_.calls.size(), 1u);
  // rfind with position 0 looks at the start only, so this asks whether the call begins with
  // "CopyFile".
  EXPECT_EQ(fs_.calls[0].rfind("CopyFile", 0), 0u) << fs_.calls[0];
  // An empty playlist is copied as well: there is nothing to put in place.
  const std::string empty = Source("empty.m3u8", "");
  // Empty output must not be taken for a failed read: the outcome is kDone and the target exists
  // with no bytes.
  EXPECT_EQ(Transfer(empty, Target("empty.m3u8")), FileOutcome::kDone);
  EXPECT_EQ(tree_.Read("out/Artist/Album/empty.m3u8"), "");
}

TEST_F(PlaylistTransferTest, AFailureLeavesTheOldPlaylistAndNoTemporaryFile) {
  const std::string from = Source("list.m3u8", "01 Song.flac\n");
  tree_.File("out/Artist/Album/list.m3u8", "old\n");
  // The replacement is the last step, so the failure strikes when the new text is already written
  // under its temporary name. The listing below therefore shows that the transfer removes that
  // file again.
  fs_.Fail("ReplaceFile", "out/Artist/Album/list.m3u8");
  EXPECT_EQ(Transfer(from, Target("list.m3u8")), FileOutcome::kFailed);
  EXPECT_EQ(tree_.Read("out/Artist/Album/list.m3u8"), "old\n");
  EXPECT_EQ(tree_.List("out/Artist/Album"), std::vector<std::string>{"out/Artist/Album/list.m3u8"});
  // A source that cannot be read makes nothing.
  EXPECT_EQ(Transfer(tree_.Path(Native("in/Artist/Album/gone.m3u8")), Target("gone.m3u8")),
            FileOutcome::kFailed);
  // The read fails before anything is created, so not even an empty target may appear.
  EXPECT_FALSE(tree_.Exists("out/Artist/Album/gone.m3u8"));
}

// The real file services, with a file left by a crash at each of the first
// `taken` temporary names the transfer tries, just before it makes its own.
class LeftOverFiles final : public FileBytes {
 public:
  // Keeps a reference, so the real services must outlive this object.
  LeftOverFiles(FileBytes& real, int taken) : real_(real), taken_(taken) {}
  std::optional<std::string> Read(const std::string& path) override { return real_.Read(path); }
  FileOutcome Create(const std::string& path, std::string_view bytes,
                     const std::string& time_of) override {
    // With taken_ at 3, the first three calls find their name occupied and the fourth does not.
    // The file is planted just before the real Create runs, so a check for a free name made
    // earlier by the transfer would not help: Create itself must refuse, and the transfer must go
    // on to another name.
    if (taken_-- > 0) testing::WriteFile(path, "left over");
    return real_.Create(path, bytes, time_of);
  }

 private:
  FileBytes& real_;
  int taken_;
};

TEST_F(PlaylistTransferTest, ATemporaryNameThatACrashLeftIsPassedOver) {
  const std::string to = Target("list.m3u8");
  const std::string from = Source("list.m3u8", "01 Song.flac\n");
  // Wraps the fixture's services, so apart from the planted files everything happens on disk as in
  // the other tests.
  LeftOverFiles files(*files_, 3);
  EXPECT_EQ(TransferPlaylist(fs_, files, from, to, place_, Tracks()), FileOutcome::kDone);
  EXPECT_EQ(tree_.Read("out/Artist/Album/list.m3u8"), "01 Song.mp3\n");
  const std::vector<std::string> left = tree_.List("out/Artist/Album");
  // Three planted files and the finished playlist. A fourth temporary file left by the transfer
  // itself would make it five.
  ASSERT_EQ(left.size(), 4U) << "the three left-over files stay";
  for (const std::string& item : left) {
    if (!item.ends_with("list.m3u8")) {
      // Neither overwritten nor deleted: the transfer may remove only a temporary file that it
      // made. The items checked are those whose path does not end in the playlist's name.
      EXPECT_EQ(tree_.Read(item), "left over") << item;
    }
  }
}

}  // namespace
}  // namespace korvane
