// The stages' decisions on plain lists, no file system: which actions each
// stage plans, in which order, with which progress steps, and what earlier
// stages and the scans' facts change in them.
#include "engine/planner.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/output_tree.h"
#include "tests/support/system.h"

namespace korvane {
namespace {

using testing::kWindows;
using testing::Native;

const FileTime kOld = FileTime{} + std::chrono::hours(24 * 365 * 50);
// Built from kOld, so it has to stay below it: namespace-scope constants of one file are
// initialised in the order they are defined.
const FileTime kNew = kOld + std::chrono::hours(5);

// A list from texts with "/" between names: "A/" is a folder, "?x" an entry
// whose kind is unknown, "@L/" a link standing for a folder; "x=new" gives
// a file the newer of two times, any other file the older one.
EntryList List(const std::vector<std::string>& texts) {
  // Marks are peeled off in a fixed order: the first character, then =new, then the final slash. A
  // text must have at least one character left for back() to read. Example: @Link/ becomes path
  // Link, kind kFolderLink, folder flag true, no stat.
  EntryList list;
  for (std::string text : texts) {
    EntryKind kind = EntryKind::kFile;
    if (text[0] == '?') {
      kind = EntryKind::kUnknown;
      text.erase(0, 1);
    } else if (text[0] == '@') {
      kind = EntryKind::kFolderLink;
      text.erase(0, 1);
    }
    std::optional<FileStat> stat;
    FileTime when = kOld;
    if (const std::size_t eq = text.find("=new"); eq != std::string::npos) {
      when = kNew;
      text.erase(eq);
    }
    const bool folder = text.back() == '/';
    if (folder) {
      text.pop_back();
      if (kind == EntryKind::kFile) kind = EntryKind::kFolder;
    } else if (kind == EntryKind::kFile) {
      // Plain files alone get a stat. Its first value is 1 throughout, which leaves the time as
      // the one thing that can set two files apart.
      stat = FileStat{1, when};
    }
    list.Add({}, Native(text), kind, folder, stat);
  }
  return list;
}

// An action as one line: its kind, its path or told text, and its flags.
std::string Line(const Action& a) {
  // The reason of a refusal is not part of the line, so a test that cares about it has to look at
  // the action itself.
  std::string line;
  switch (a.kind) {
    case ActionKind::kRemove:
      line = "remove " + a.path + (a.link ? " (link)" : "");
      break;
    case ActionKind::kRename:
      line = "rename " + a.path + " -> " + a.target;
      break;
    case ActionKind::kCreate:
      line = "create " + a.path;
      break;
    case ActionKind::kDelete:
      line = "delete " + a.path;
      break;
    case ActionKind::kCopy:
      line = "copy " + a.path;
      break;
    case ActionKind::kConvert:
      line = "convert " + a.path;
      break;
    case ActionKind::kCopyArt:
      line = "art " + a.path;
      break;
    case ActionKind::kWritePlaylist:
      line = "playlist " + a.path;
      break;
    case ActionKind::kRefuse:
      // The told text already holds the full path with its root, /in/ for a name lost among the
      // inputs and /out/ for something in the way at the output.
      line = "refuse " + a.told;
      break;
    case ActionKind::kSkip:
      // The entry is the index in the input list and starts at 0, while steps start at 1: the
      // fifth entry is skipped as #4 @5.
      line = "skip #" + std::to_string(a.entry);
      break;
  }
  if (a.update) line += " (update)";
  if (a.in_full) line += " (in full)";
  line += " @" + std::to_string(a.step);
  return line;
}

std::vector<std::string> Lines(const StagePlan& plan) {
  std::vector<std::string> lines;
  for (const Action& a : plan.actions) lines.push_back(Line(a));
  return lines;
}

const Roots kRoots{Native("/in/"), Native("/out/")};

TEST(PlanRemoveFoldersTest, EveryOutputFolderWithoutAnInputFolderInPreOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> input, output;
    TreeFacts facts;
    std::vector<std::string> expected;
    std::size_t walked;
  };
  // Marks one folder below Old as unread. Removing Old would take that folder with it, so Old
  // stays too, and Old/Other goes on its own at step 3, the two kept folders having used steps 1
  // and 2.
  TreeFacts unread;
  unread.unread_out.Add(Native("Old/Locked"));
  // With part of the input unread, a folder that seems to have no input may have one after all, so
  // the stage plans nothing and does not even count steps.
  TreeFacts incomplete;
  incomplete.input_complete = false;
  const std::vector<Case> cases = {
      {"nested: each folder gets its own step",
       {"Keep/", "Keep/a.mp3"},
       {"Old/", "Old/CD1/", "Keep/", "@Link/"},
       {},
       {"remove Old @1", Native("remove Old/CD1 @2"), "remove Link (link) @4"},
       4},
      {"a folder holding one the scan could not read stays, and its parents",
       {},
       {"Old/", "Old/Locked/", "Old/Other/"},
       unread,
       {Native("remove Old/Other @3")},
       3},
      {"an input read in part: nothing", {}, {"Old/"}, incomplete, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EntryList input = List(c.input);
    const StagePlan plan = PlanRemoveFolders(List(c.output), input, c.facts);
    EXPECT_EQ(Lines(plan), c.expected);
    EXPECT_EQ(plan.walked, c.walked);
    EXPECT_EQ(plan.nothing_removed, !c.facts.input_complete);
  }
}

TEST(PlanCreateFoldersTest, CreatesRefusesAndLeavesBelowARefusalAlone) {
  const EntryList input =
      List({"Artist/", "Artist/Album/", "Artist/Album/01.flac", "Taken/", "Taken/Sub/", "Linked/",
            "Linked/Sub/", "Stray/", "Stray/In/", "Have/"});
  // Runs parallel to input, one flag per entry: index 3 is Taken, so that folder is refused and
  // Taken/Sub is passed over without an action.
  const std::vector<bool> refused = {false, false, false, true,  false,
                                     false, false, false, false, false};
  const EntryList output = List({"@Linked/", "Stray", "Have/"});
  SubtreeSet links;
  links.Add(Native("Linked"));
  // The second argument holds the output names; giving input twice means that names are not
  // mapped.
  const StagePlan plan = PlanCreateFolders(input, input, refused, output, links, kRoots);
  EXPECT_EQ(Lines(plan),
            (std::vector<std::string>{"create Artist @1", Native("create Artist/Album @2"),
                                      "refuse " + Native("/in/Taken") + " @3",
                                      "refuse " + Native("/out/Linked") + " @5",
                                      "refuse " + Native("/out/Stray") + " @7"}));
  // Steps count folders alone: ten entries less 01.flac give 9, with the silent ones below a
  // refusal and the existing Have included.
  EXPECT_EQ(plan.walked, 9U);
  EXPECT_EQ(plan.actions[3].reason, Reason::kLinkInTheWay);
  EXPECT_EQ(plan.actions[4].reason, Reason::kItemInTheWay);
}

// Where names compare ignoring case, an output folder in other letters is
// renamed, parents first, and a child is planned from its parent's new name.
TEST(PlanCreateFoldersTest, RenamesFoldersInOtherLettersParentsFirst) {
  if (!kWindows) GTEST_SKIP() << "Linux names compare exactly";
  const EntryList input = List({"Kino/", "Kino/Album/", "Kino/Same/"});
  const EntryList output = List({"KINO/", "KINO/ALBUM/", "KINO/Same/"});
  const StagePlan plan = PlanCreateFolders(input, input, {}, output, {}, kRoots);
  // Same gets no action: it differs in the parent's letters alone, and renaming KINO puts those
  // right.
  EXPECT_EQ(Lines(plan), (std::vector<std::string>{"rename KINO -> Kino @1",
                                                   "rename KINO\\ALBUM -> Kino\\Album @2"}));
}

TEST(PlanDeleteFilesTest, WhatNoTrackNorExtraStandsForAndNothingUnknown) {
  const EntryList input = List({"A/", "A/01.flac", "A/cover.jpg"});
  const EntryList output =
      List({"A/", "A/01.mp3", "A/02.mp3", "A/cover.jpg", "?A/locked.mp3", "A/notes.txt"});
  const TrackIndex tracks(input, output);
  const ExtraIndex art(input, input, {}, output, ExtraFiles{.art = true});
  // No extras index here, so A/cover.jpg is deleted like any other file that no track stands for.
  // Unlike the folder stages, this one gives files a step as well as folders, which puts A/02.mp3
  // at 3 and leaves 5 to the unknown A/locked.mp3.
  EXPECT_EQ(Lines(PlanDeleteFiles(output, tracks, nullptr, {})),
            (std::vector<std::string>{Native("delete A/02.mp3 @3"), Native("delete A/cover.jpg @4"),
                                      Native("delete A/notes.txt @6")}));
  EXPECT_EQ(
      Lines(PlanDeleteFiles(output, tracks, &art, {})),
      (std::vector<std::string>{Native("delete A/02.mp3 @3"), Native("delete A/notes.txt @6")}));
  TreeFacts incomplete;
  incomplete.input_complete = false;
  const StagePlan none = PlanDeleteFiles(output, tracks, &art, incomplete);
  EXPECT_TRUE(none.actions.empty());
  EXPECT_TRUE(none.nothing_removed);
}

TEST(PlanAddFilesTest, EachInputFileByWhatItIsAndWhatTheOutputHolds) {
  struct Case {
    const char* what;
    std::vector<std::string> input, output;
    AddOptions options;
    bool art;
    std::vector<std::string> expected;
  };
  // Holds input paths, and has to outlive cases because the options keep its address. A/04.mp3 is
  // named, but the output has A/04.wma, which is not its natural counterpart yet keeps it from
  // being missing, so nothing is planned for it.
  const std::set<std::string, std::less<>> again = {Native("A/01.flac"), Native("A/02.mp3"),
                                                    Native("A/04.mp3")};
  const std::vector<Case> cases = {
      {"missing tracks are copied or converted; other files are shown and skipped",
       {"A/", "A/01.flac", "A/02.mp3", "A/03.ogg", "A/cover.jpg", "A/04.ape", "A/05.wma"},
       {"A/", "A/03.mp3"},
       {},
       false,
       {Native("convert A/01.mp3 @2"), Native("copy A/02.mp3 @3"), "skip #4 @5",
        Native("convert A/04.mp3 @6"), Native("copy A/05.wma @7")}},
      {"a folder the output lacks (not made) gives nothing",
       {"A/", "A/01.flac", "01.flac"},
       {},
       {},
       false,
       {"convert 01.mp3 @3"}},
      {"an update takes the tracks and art whose source is newer",
       {"A/", "A/01.flac=new", "A/02.flac", "A/03.mp3=new", "A/cover.jpg=new", "A/front.jpg"},
       {"A/", "A/01.mp3", "A/02.mp3", "A/03.mp3", "A/cover.jpg", "A/front.jpg"},
       {.update = true},
       true,
       {Native("convert A/01.mp3 (update) @2"), Native("copy A/03.mp3 (update) @4"),
        Native("art A/cover.jpg (update) @5")}},
      {"without an update, art newer than its copy is still copied again",
       {"A/", "A/01.flac=new", "A/cover.jpg=new"},
       {"A/", "A/01.mp3", "A/cover.jpg"},
       {},
       true,
       {Native("art A/cover.jpg (update) @3")}},
      {"a playlist with its copy is always planned for the executor to compare",
       {"A/", "A/list.m3u", "A/new.m3u8"},
       {"A/", "A/list.m3u"},
       {.playlists = true},
       false,
       {Native("playlist A/list.m3u (update) @2"), Native("playlist A/new.m3u8 @3")}},
      {"the tracks named again, whatever their times, over their natural counterpart only",
       {"A/", "A/01.flac", "A/02.mp3", "A/03.flac", "A/04.mp3"},
       {"A/", "A/01.mp3", "A/02.mp3", "A/03.mp3", "A/04.wma"},
       {.transfer_again = &again},
       false,
       {Native("convert A/01.mp3 (update) (in full) @2"),
        Native("copy A/02.mp3 (update) (in full) @3")}},
      {"a kind the run takes beyond the window's is converted; its counterpart counts",
       {"A/", "A/01.m4a", "A/02.opus", "A/03.M4A"},
       {"A/", "A/02.mp3"},
       {.kinds = TrackKinds::All()},
       false,
       {Native("convert A/01.mp3 @2"), "skip #3 @4"}},
      {"the window's run takes those kinds for files like any other",
       {"A/", "A/01.m4a", "A/02.opus"},
       {"A/", "A/02.mp3"},
       {},
       false,
       {"skip #1 @2", "skip #2 @3"}},
      {"an entry of unknown kind is never transferred",
       {"?x.flac", "y.flac"},
       {},
       {},
       false,
       {"convert y.mp3 @2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EntryList input = List(c.input);
    const EntryList output = List(c.output);
    // The index has to know the same track kinds as the options: it decides whether A/02.opus
    // already has its counterpart A/02.mp3.
    const TrackIndex tracks(input, output, c.options.kinds);
    const ExtraIndex extras(input, input, {}, output,
                            ExtraFiles{.art = c.art, .playlists = c.options.playlists});
    // Without either extra a null pointer goes in, and A/cover.jpg in the first case then comes
    // out as a skip.
    const bool any = c.art || c.options.playlists;
    const StagePlan plan =
        PlanAddFiles(input, input, {}, output, {}, tracks, any ? &extras : nullptr, c.options,
                     kRoots, FolderIndex(output));
    EXPECT_EQ(Lines(plan), c.expected);
    // The steps cover the whole input list, folders and entries without an action included.
    EXPECT_EQ(plan.walked, input.Count());
  }
}

// What lies below a folder that loses its output name, or behind a link
// that stays, gets nothing, though another folder has that output name.
TEST(PlanAddFilesTest, NothingBelowARefusedFolderOrBehindALinkAndARefusedFileIsTold) {
  const EntryList input = List({"Disc/", "Disc/01.flac", "Disc./", "Disc./02.flac", "L/",
                                "L/03.flac", "Song.flac", "Song.ogg"});
  // FAT names: "Disc." meets "Disc", and "Song.ogg" meets "Song.flac".
  const EntryList named = List({"Disc/", "Disc/01.flac", "Disc/", "Disc/02.flac", "L/", "L/03.flac",
                                "Song.flac", "Song.ogg"});
  // Set by hand for Disc. at index 2 and Song.ogg at index 7. Disc./02.flac has no flag of its
  // own, yet is dropped because its folder has one.
  const std::vector<bool> refused = {false, false, true, false, false, false, false, true};
  const EntryList output = List({"Disc/", "@L/"});
  SubtreeSet links;
  links.Add(Native("L"));
  // Looks up the mapped names, because the output holds those and not the input's own.
  const TrackIndex tracks(named, output);
  const StagePlan plan = PlanAddFiles(input, named, refused, output, links, tracks, nullptr, {},
                                      kRoots, FolderIndex(output));
  // Disc exists in the output, so 02.flac would have a place there, but its own folder was
  // refused: step 4 passes silently. The refused folder has no line either, since the folder stage
  // tells it, as with Taken above; a refused file is told here.
  EXPECT_EQ(Lines(plan),
            (std::vector<std::string>{Native("convert Disc/01.mp3 @2"), "convert Song.mp3 @7",
                                      "refuse " + Native("/in/Song.ogg") + " @8"}));
  // Picks the conversions out of the plan, leaving the refusal behind, and adds the roots: the
  // source path comes from the input list, the target from the planned action.
  const std::vector<PlannedConversion> conversions = Conversions(plan, input, kRoots);
  ASSERT_EQ(conversions.size(), 2U);
  EXPECT_EQ(conversions[0].input_file, Native("/in/Disc/01.flac"));
  EXPECT_EQ(conversions[0].output_file, Native("/out/Disc/01.mp3"));
  EXPECT_FALSE(conversions[0].update.has_value());
}

// The output list after a stage: renamed entries keep what the scan learnt
// of them; added ones go in pre-order after what their folder held.
TEST(OutputTreeTest, RenamesKeepStatsAndAdditionsGoWhereAScanWouldListThem) {
  const EntryList output = List({"OLD/", "OLD/01.mp3", "OLD/Sub/", "x.mp3"});
  FolderRenames renames;
  renames.Add(Native("OLD"), Native("Old"));
  const EntryList renamed = Renamed(output, renames);
  ASSERT_EQ(renamed.Count(), 4U);
  EXPECT_EQ(renamed.Path(1), Native("Old/01.mp3"));
  EXPECT_EQ(renamed.Stat(1), output.Stat(1));
  EXPECT_EQ(renamed.Path(2), Native("Old/Sub"));
  EXPECT_TRUE(renamed.IsFolder(2));

  // The flags run parallel to renamed and drop the entry at index 3, x.mp3. An addition gives a
  // path, a folder flag and a stat, empty here; Old/New comes ahead of the file put into it.
  const EntryList merged = Merged(renamed, {false, false, false, true},
                                  {{Native("Old/New"), true, std::nullopt},
                                   {Native("Old/New/02.mp3"), false, std::nullopt},
                                   {Native("Old/03.mp3"), false, std::nullopt},
                                   {"y.mp3", false, std::nullopt}});
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < merged.Count(); ++i) paths.emplace_back(merged[i]);
  // Additions to Old follow what it already held, so Old/New and Old/03.mp3 stand after Old/Sub
  // but before y.mp3, not in a lump at the end.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"Old<DIR>", Native("Old/01.mp3"), Native("Old/Sub<DIR>"),
                                      Native("Old/New<DIR>"), Native("Old/New/02.mp3"),
                                      Native("Old/03.mp3"), "y.mp3"}));
}

}  // namespace
}  // namespace korvane
