// The main window against the recording windowing layer: layout, creation
// and close with the settings file, the rules, the folder choosers, the
// drawing of the entry views, the run's display and the protection of a run.
#include "ui/main_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pipeline_converter.h"
#include "platform/process.h"
#include "settings/settings.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/recording_display.h"
#include "tests/support/temp_tree.h"
#include "tests/ui/fake_windowing.h"
#include "tests/ui/stub_services.h"

namespace korvane {
namespace {

using ::korvane::testing::FakeWindowing;
using ::korvane::testing::FaultyFileSystem;
using ::korvane::testing::Native;
using ::korvane::testing::ReadFile;
using ::korvane::testing::RecordingShell;
using ::korvane::testing::ShownBox;
using ::korvane::testing::TempTree;
using ::korvane::testing::UnusedConverter;
using Lines = std::vector<std::string>;

const std::string kHeader = "[Velmor's Korvane Synchronizer]";
// "Ошибка! Не все настройки были загружены. Ошибка в файле \"" in UTF-8.
const std::string kIncompletePrefix =
    "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0! \xD0\x9D\xD0\xB5 \xD0\xB2\xD1\x81\xD0\xB5 "
    "\xD0\xBD\xD0\xB0\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB8 "
    "\xD0\xB1\xD1\x8B\xD0\xBB\xD0\xB8 "
    "\xD0\xB7\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB6\xD0\xB5\xD0\xBD\xD1\x8B. "
    "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 \xD0\xB2 "
    "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB\xD0\xB5 \"";

std::string Ini(const std::string& in, const std::string& out) {
  return kHeader + "\r\nInDir=" + in + "\r\nOutDir=" + out + "\r\n";
}

class MainFormTest : public ::testing::Test {
 protected:
  MainFormTest() { tree.Folder("prog"); }

  void Settings(const std::string& content) const { tree.File("prog/setup.ini", content); }
  TMainForm& Create() {
    form = std::make_unique<TMainForm>(win, fs, converter, shell, program_folder + kProgramName,
                                       places);
    return *form;
  }
  // The log from entry `from` on.
  Lines LogFrom(std::size_t from) const { return {win.log.begin() + from, win.log.end()}; }

  // The boxes' application title, "Korvane", comes from this name.
  static constexpr const char* kProgramName = "KORVANE.exe";

  // A path in the tree with the system's separator.
  std::string P(const std::string& rel) const { return Native(tree.Path(rel)); }

  TempTree tree;
  const std::string program_folder = P("prog/");
  // A build folder's: every file in the program folder.
  ProgramPlaces places = ProgramPlaces::AllIn(program_folder);
  FaultyFileSystem fs;
  FakeWindowing win;
  UnusedConverter converter;
  RecordingShell shell;
  std::unique_ptr<TMainForm> form;
};

// ---- Layout.

TEST_F(MainFormTest, LayoutFollowsTheDesign) {
  Settings(Ini(Native("/m/"), Native("/o/")));
  Create();
  ASSERT_TRUE(win.window_spec.has_value());
  EXPECT_EQ(win.window_spec->name, "MainForm");
  EXPECT_EQ(win.window_spec->caption, "Korvane");
  EXPECT_EQ(win.window_spec->client_width, 528);
  EXPECT_EQ(win.window_spec->client_height, 636);
  EXPECT_EQ(win.window_spec->font_family, "Tahoma");
  EXPECT_EQ(win.window_spec->font_points, 8);

  struct Expected {
    std::string name;
    ui::Rect bounds;
    std::string text;  // label text, button caption or tool button hint
    int tab_order;
  };
  const std::vector<Expected> expected = {
      {"Label1", {319, 615, 201, 13}, kLabel1Caption, -1},
      {"Edit1", {8, 27, 217, 21}, Native("/m/"), 0},
      {"Label2", {8, 8, 61, 13}, "Input folder:", -1},
      {"Label3", {275, 8, 69, 13}, "Output folder:", -1},
      {"Edit2", {275, 27, 217, 21}, Native("/o/"), 1},
      {"SpeedButton1", {231, 26, 23, 23}, "Choose input folder", -1},
      {"SpeedButton2", {498, 26, 23, 23}, "Choose output folder", -1},
      {"ListBox1", {8, 73, 512, 240}, "", 2},
      {"StartBtn", {445, 584, 75, 25}, "Start", 3},
      {"Label4", {88, 54, 25, 13}, "Files:", -1},
      {"Label5", {8, 54, 54, 13}, "Input Files:", -1},
      {"Label6", {8, 319, 62, 13}, "Output Files:", -1},
      {"ListBox2", {8, 338, 512, 240}, "", 4},
      {"Label7", {176, 54, 39, 13}, "Folders:", -1},
      {"Label8", {275, 54, 28, 13}, "Total:", -1},
      {"Label9", {176, 319, 39, 13}, "Folders:", -1},
      {"Label10", {88, 319, 25, 13}, "Files:", -1},
      {"Label11", {275, 319, 28, 13}, "Total:", -1},
      {"Label12", {8, 584, 26, 13}, "Task:", -1},
      {"LabelTask", {40, 584, 16, 13}, "0/x", -1},
      {"ProgressBar1", {8, 615, 305, 13}, "", -1},
      {"LabelDoing", {8, 598, 431, 13}, "", -1},
  };
  Lines names;
  for (const Expected& e : expected) names.push_back(e.name);
  EXPECT_EQ(win.names(), names);  // declaration order
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const auto& c = win.control(e.name);
    EXPECT_EQ(c.bounds, e.bounds);
    EXPECT_EQ(c.tab_order, e.tab_order);
    if (e.name.rfind("SpeedButton", 0) == 0) {
      EXPECT_EQ(win.hint(e.name), e.text);
    } else if (e.name.rfind("ListBox", 0) == 0) {
      EXPECT_EQ(win.row_height(e.name), 13);
    } else if (e.name != "ProgressBar1") {
      EXPECT_EQ(win.text(e.name), e.text);
    }
  }
  // Every label sizes itself to its text, but the activity caption.
  EXPECT_TRUE(win.auto_size("LabelTask"));
  EXPECT_TRUE(win.auto_size("Label8"));
  EXPECT_FALSE(win.auto_size("LabelDoing"));
  EXPECT_EQ(win.progress_max(), 100);
  EXPECT_EQ(win.progress_position(), 0);
}

// ---- Creation with the settings file.

struct SettingsCase {
  std::string name;
  std::optional<std::string> file;  // nullopt: no setup.ini
  int fail_open_code;               // opening setup.ini fails with this code (0: it does not)
  std::vector<int> answers;
  std::string edit1;
  std::string edit2;
  bool start;
  std::vector<ShownBox> boxes;  // "{folder}" stands for the program folder
  bool quit;
  int halts;
};

std::ostream& operator<<(std::ostream& os, const SettingsCase& c) { return os << c.name; }

class FormCreateTest : public MainFormTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(FormCreateTest, LoadsTheSettingsAndAppliesTheRules) {
  const SettingsCase& c = GetParam();
  if (c.file) Settings(*c.file);
  if (c.fail_open_code != 0) fs.Fail("OpenTextFile", "setup.ini", c.fail_open_code);
  win.box_answers.assign(c.answers.begin(), c.answers.end());
  Create();

  EXPECT_EQ(win.text("Edit1"), c.edit1);
  EXPECT_EQ(win.text("Edit2"), c.edit2);
  EXPECT_EQ(win.enabled("StartBtn"), c.start);
  ASSERT_EQ(win.boxes.size(), c.boxes.size());
  for (std::size_t i = 0; i < c.boxes.size(); ++i) {
    SCOPED_TRACE(i);
    std::string text = c.boxes[i].text;
    if (const auto at = text.find("{folder}"); at != std::string::npos) {
      text.replace(at, 8, program_folder);
    }
    EXPECT_EQ(win.boxes[i].caption, c.boxes[i].caption);
    EXPECT_EQ(win.boxes[i].text, text);
    EXPECT_EQ(win.boxes[i].icon, c.boxes[i].icon);
    EXPECT_EQ(win.boxes[i].buttons, ui::BoxButtons::kOk);
  }
  EXPECT_EQ(win.quit_requested, c.quit);
  EXPECT_EQ(win.halts, c.halts);
  // Short roots: no tooltip on either field, whatever happened.
  EXPECT_FALSE(win.show_hint("Edit1"));
  EXPECT_FALSE(win.show_hint("Edit2"));
  EXPECT_EQ(win.hint("Edit1"), c.edit1);
  EXPECT_EQ(win.hint("Edit2"), c.edit2);
}

const ShownBox kCorruptBox{"Error", "Error! Ini file corrupted!", ui::BoxIcon::kError,
                           ui::BoxButtons::kOk, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, FormCreateTest,
    ::testing::Values(
        SettingsCase{"Missing",
                     std::nullopt,
                     0,
                     {},
                     "",
                     "",
                     false,
                     {{"Korvane", "The specified file was not found.", ui::BoxIcon::kError}},
                     false,
                     0},
        SettingsCase{"BothRoots",
                     Ini(Native("/m/"), Native("/o/")),
                     0,
                     {},
                     Native("/m/"),
                     Native("/o/"),
                     true,
                     {},
                     false,
                     0},
        SettingsCase{"OnlyInput",
                     Native(kHeader + "\r\nInDir=/m/\r\n"),
                     0,
                     {},
                     Native("/m/"),
                     "",
                     false,
                     {{"Korvane", kIncompletePrefix + "{folder}setup.ini\".", ui::BoxIcon::kNone}},
                     false,
                     0},
        SettingsCase{"OnlyOutput",
                     Native(kHeader + "\nOutDir=/o/\nOutDir=/p/\n"),
                     0,
                     {},
                     "",
                     Native("/p/"),
                     false,
                     {},
                     false,
                     0},
        SettingsCase{"RootWithoutSeparator",
                     Ini(Native("/m"), Native("/o/")),
                     0,
                     {},
                     Native("/m/"),
                     Native("/o/"),
                     true,
                     {},
                     false,
                     0},
        SettingsCase{"CorruptAnsweredOk",
                     "[Korvane]\r\nInDir=/m/\r\nOutDir=/o/\r\n",
                     0,
                     {ui::kAnswerOk},
                     "",
                     "",
                     false,
                     {kCorruptBox},
                     true,
                     0},
        SettingsCase{"CorruptClosedWithEsc",
                     "",
                     0,
                     {ui::kAnswerCancel},
                     "",
                     "",
                     false,
                     {kCorruptBox},
                     false,
                     1},
        SettingsCase{"NoAccess",
                     Ini(Native("/m/"), Native("/o/")),
                     5,
                     {},
                     "",
                     "",
                     false,
                     {{"Korvane", "File access denied.", ui::BoxIcon::kError}},
                     false,
                     0},
        SettingsCase{"HeldByAnotherProgram",
                     Ini(Native("/m/"), Native("/o/")),
                     32,
                     {},
                     "",
                     "",
                     false,
                     {{"Korvane", "I/O error 32.", ui::BoxIcon::kError}},
                     false,
                     0}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

// ---- The path tooltip rule.

struct TooltipCase {
  std::string name;
  std::string path;
  bool show;
  // The settings file can hold it on Windows too (its code page there is
  // 1252 in the test prefix; Linux writes UTF-8, which holds everything).
  bool in_windows_code_page;
};

std::string Repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

const std::string kZhe = "\xD0\xB6";           // U+0436: 2 bytes, 1 UTF-16 unit
const std::string kEAcute = "\xC3\xA9";        // U+00E9: 2 bytes, 1 UTF-16 unit
const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600: 4 bytes, 2 UTF-16 units

const std::vector<TooltipCase> kTooltipCases = {
    {"Ascii37", Native("/") + Repeat("a", 35) + Native("/"), false, true},
    {"Ascii38", Native("/") + Repeat("a", 36) + Native("/"), true, true},
    // 72 bytes but 37 units, and 74 bytes but 38 units.
    {"Cyrillic37", Native("/") + Repeat(kZhe, 35) + Native("/"), false, false},
    {"Cyrillic38", Native("/") + Repeat(kZhe, 36) + Native("/"), true, false},
    {"Latin37", Native("/") + Repeat(kEAcute, 35) + Native("/"), false, true},
    {"Latin38", Native("/") + Repeat(kEAcute, 36) + Native("/"), true, true},
    // 37 characters but 38 units, and 36 characters but 37 units.
    {"Astral38", Native("/") + kGrin + Repeat("a", 34) + Native("/"), true, false},
    {"Astral37", Native("/") + kGrin + Repeat("a", 33) + Native("/"), false, false},
};

TEST_F(MainFormTest, TooltipRuleAtCreationCountsUtf16Units) {
  const auto native = CreateNativeFileSystem();
  for (const TooltipCase& c : kTooltipCases) {
    // A root the settings file cannot hold never reaches the field from it.
    if (testing::kWindows && !c.in_windows_code_page) continue;
    SCOPED_TRACE(c.name);
    FakeWindowing w;
    SaveState(*native, program_folder, c.path, Native("/o/"));  // in the file's own encoding
    const TMainForm f(w, fs, converter, shell, program_folder, places);
    EXPECT_EQ(w.hint("Edit1"), c.path);
    EXPECT_EQ(w.show_hint("Edit1"), c.show);
    EXPECT_FALSE(w.show_hint("Edit2"));
  }
}

TEST_F(MainFormTest, TooltipRuleAfterChoosingCountsUtf16Units) {
  Settings(Ini(Native("/m/"), Native("/o/")));
  Create();
  for (const TooltipCase& c : kTooltipCases) {
    SCOPED_TRACE(c.name);
    // The chooser answers without the trailing separator.
    win.chooser_answers.push_back(c.path.substr(0, c.path.size() - 1));
    ASSERT_TRUE(win.Click("SpeedButton2"));
    EXPECT_EQ(win.text("Edit2"), c.path);
    EXPECT_EQ(win.hint("Edit2"), c.path);
    EXPECT_EQ(win.show_hint("Edit2"), c.show);
    EXPECT_EQ(win.hint("Edit1"), Native("/m/"));  // the other field is left alone
  }
}

// ---- Close, and a program's whole life with the settings file.

TEST_F(MainFormTest, FirstStartThenCloseThenSecondStart) {
  Create();
  ASSERT_EQ(win.boxes.size(), 1u);
  EXPECT_EQ(win.boxes[0].text, "The specified file was not found.");
  win.Close();
  EXPECT_EQ(ReadFile(program_folder + "setup.ini"), kHeader + "\r\nInDir=\r\nOutDir=\r\n");
  EXPECT_TRUE(win.quit_requested);

  FakeWindowing second;
  const TMainForm again(second, fs, converter, shell, program_folder, places);
  EXPECT_TRUE(second.boxes.empty());
  EXPECT_FALSE(second.enabled("StartBtn"));
}

// An installed copy: setup.ini and the run log in the user's folders, the
// texts naming them; nothing in the program folder, where the folder
// choosers still start.
TEST_F(MainFormTest, SettingsAndLogGoWherePlacesSay) {
  places.settings = P("config/korvane/");
  places.log = P("state/korvane/");
  tree.Folder("config/korvane");
  tree.Folder("state/korvane");
  tree.File("config/korvane/setup.ini", Native(kHeader + "\nInDir=/m/\n"));  // one line short
  tree.File("prog/setup.ini", Ini(Native("/x/"), Native("/y/")));            // not this one
  Create();
  ASSERT_EQ(win.boxes.size(), 1u);
  EXPECT_EQ(win.boxes[0].text, kIncompletePrefix + P("config/korvane/") + "setup.ini\".");
  EXPECT_EQ(win.text("Edit1"), Native("/m/"));

  tree.File("in/b.mp3", "b");
  tree.Folder("out");
  win.chooser_answers = {P("in"), P("out")};
  ASSERT_TRUE(win.Click("SpeedButton1"));
  ASSERT_TRUE(win.Click("SpeedButton2"));
  ASSERT_EQ(win.chooser_calls.size(), 2u);
  EXPECT_EQ(win.chooser_calls[0].start, program_folder);
  win.box_answers = {ui::kAnswerOk};  // open the log
  ASSERT_TRUE(win.Click("StartBtn"));
  EXPECT_EQ(shell.opened, Lines{P("state/korvane/logfile.txt")});
  EXPECT_NE(ReadFile(P("state/korvane/logfile.txt")).find("b.mp3"), std::string::npos);

  win.Close();
  EXPECT_EQ(ReadFile(P("config/korvane/setup.ini")), Ini(P("in/"), P("out/")));
  EXPECT_EQ(ReadFile(program_folder + "setup.ini"), Ini(Native("/x/"), Native("/y/")));
  EXPECT_EQ(tree.List("prog"), Lines{"prog/setup.ini"});
}

TEST_F(MainFormTest, CloseWritesTheFieldsAsTheyStand) {
  Settings(
      Native(kHeader + "\nInDir=/m/\nJunk\nOutDir=/o/\nInDir=/n/\n"));  // three recognised lines
  Create();
  tree.Folder("chosen");
  win.chooser_answers.push_back(P("chosen"));
  ASSERT_TRUE(win.Click("SpeedButton1"));
  // Choosing does not write the file; closing does.
  EXPECT_EQ(ReadFile(program_folder + "setup.ini"),
            Native(kHeader + "\nInDir=/m/\nJunk\nOutDir=/o/\nInDir=/n/\n"));
  win.Close();
  EXPECT_EQ(ReadFile(program_folder + "setup.ini"), Ini(P("chosen/"), Native("/o/")));
}

TEST_F(MainFormTest, FailedSaveIsReportedAndTheCloseGoesOn) {
  Settings(Ini(Native("/m/"), Native("/o/")));
  Create();
  fs.Fail("ReplaceFile", "setup.ini", 5);  // read-only, say
  win.Close();
  ASSERT_EQ(win.boxes.size(), 1u);
  EXPECT_EQ(win.boxes[0].caption, "Korvane");
  EXPECT_EQ(win.boxes[0].text, "File access denied.");
  EXPECT_EQ(win.boxes[0].icon, ui::BoxIcon::kError);
  EXPECT_TRUE(win.quit_requested);
  EXPECT_EQ(ReadFile(program_folder + "setup.ini"), Ini(Native("/m/"), Native("/o/")));
}

// ---- The folder choosers.

TEST_F(MainFormTest, CancelChangesNothing) {
  Settings(Ini(Native("/m/"), Native("/o/")));
  Create();
  const std::vector<std::string> entries = {Native("/m/A"), Native("/m/A/x.mp3")};
  const std::vector<bool> folder = {true, false};
  form->ReplaceRows(Side::kInput, testing::RowsOf(entries, folder, 3));
  const std::size_t from = win.log.size();
  ASSERT_TRUE(win.Click("SpeedButton1"));  // no answer scripted: Cancel
  EXPECT_EQ(LogFrom(from), Lines{"choose Select input folder|" + program_folder});
  EXPECT_EQ(win.text("Edit1"), Native("/m/"));
  EXPECT_EQ(win.rows("ListBox1").size(), 2u);
  EXPECT_TRUE(win.enabled("StartBtn"));
}

// The settings file keeps a root on one line: a chosen folder whose path
// holds a line end would be saved as two lines (Linux allows such a name).
// It is refused with a box that says why, and nothing changes.
TEST_F(MainFormTest, ChosenFolderWithALineEndIsRefusedAndTheFieldKeepsItsRoot) {
  Settings(Ini(Native("/m/"), Native("/o/")));
  Create();
  tree.Folder("mp3");
  const std::vector<std::string> entries = {Native("/o/A"), Native("/o/A/x.mp3")};
  const std::vector<bool> folder = {true, false};
  form->ReplaceRows(Side::kOutput, testing::RowsOf(entries, folder, 3));
  for (const std::string end : {"\n", "\r", "\r\n"}) {
    SCOPED_TRACE(static_cast<int>(end.size()));
    win.boxes.clear();
    win.chooser_answers = {P("mp3") + end + "InDir=" + P("m")};
    ASSERT_TRUE(win.Click("SpeedButton2"));
    ASSERT_EQ(win.boxes.size(), 1U);
    EXPECT_EQ(win.boxes[0].caption, "Error");
    EXPECT_EQ(win.boxes[0].icon, ui::BoxIcon::kError);
    EXPECT_EQ(win.boxes[0].text, kLineBreakRefused);
    EXPECT_EQ(win.text("Edit2"), Native("/o/"));
    EXPECT_EQ(win.rows("ListBox2").size(), 2U);
  }
  // The next use starts where the first did: nothing was remembered.
  win.chooser_answers = {P("mp3")};
  ASSERT_TRUE(win.Click("SpeedButton2"));
  EXPECT_EQ(win.chooser_calls.back().start, program_folder);
  EXPECT_EQ(win.text("Edit2"), P("mp3/"));
  win.Close();
  EXPECT_EQ(ReadFile(program_folder + "setup.ini"), Ini(Native("/m/"), P("mp3/")));
}

TEST_F(MainFormTest, ChoosersStartAtTheProgramFolderThenAtTheLastChoice) {
  Settings(Ini(Native("/m/"), Native("/o/")));
  Create();
  tree.Folder("music");
  tree.Folder("mp3");
  win.chooser_answers = {P("music"), std::nullopt, P("mp3")};
  ASSERT_TRUE(win.Click("SpeedButton1"));
  EXPECT_EQ(win.text("Edit1"), P("music/"));
  ASSERT_TRUE(win.Click("SpeedButton1"));
  ASSERT_TRUE(win.Click("SpeedButton2"));
  EXPECT_EQ(win.text("Edit2"), P("mp3/"));
  ASSERT_EQ(win.chooser_calls.size(), 3u);
  // The first use of each side starts at the program folder, not at the
  // field's root; a cancelled use keeps the remembered folder.
  EXPECT_EQ(win.chooser_calls[0].prompt, "Select input folder");
  EXPECT_EQ(win.chooser_calls[0].start, program_folder);
  EXPECT_EQ(win.chooser_calls[1].start, P("music/"));
  EXPECT_EQ(win.chooser_calls[2].prompt, "Select output folder");
  EXPECT_EQ(win.chooser_calls[2].start, program_folder);
}

TEST_F(MainFormTest, RootOfTheFileSystemKeepsItsOneSeparator) {
  Create();
  win.chooser_answers = {Native("/"), std::nullopt};
  ASSERT_TRUE(win.Click("SpeedButton2"));
  EXPECT_EQ(win.text("Edit2"), Native("/"));
  ASSERT_TRUE(win.Click("SpeedButton2"));
  EXPECT_EQ(win.chooser_calls.back().start, Native("/"));
}

TEST_F(MainFormTest, DeletedRememberedFolderIsForgotten) {
  Create();
  tree.Folder("gone");
  win.chooser_answers = {P("gone"), std::nullopt, std::nullopt};
  ASSERT_TRUE(win.Click("SpeedButton1"));
  std::filesystem::remove(P("gone"));
  ASSERT_TRUE(win.Click("SpeedButton1"));  // opens with nothing selected; cancelled
  ASSERT_TRUE(win.Click("SpeedButton1"));  // starts over at the program folder
  ASSERT_EQ(win.chooser_calls.size(), 3u);
  EXPECT_EQ(win.chooser_calls[1].start, "");
  EXPECT_EQ(win.chooser_calls[2].start, program_folder);
  EXPECT_EQ(win.text("Edit1"), P("gone/"));  // the field keeps its text
}

TEST_F(MainFormTest, ChoosingEmptiesThatSideOnlyAndAppliesTheStartRule) {
  Create();  // no settings: both fields empty
  const std::vector<std::string> entries = {Native("/m/A"), Native("/m/A/x.mp3")};
  const std::vector<bool> folder = {true, false};
  form->ReplaceRows(Side::kInput, testing::RowsOf(entries, folder, 3));
  form->ReplaceRows(Side::kOutput, testing::RowsOf(entries, folder, 3));
  form->SetCountCaptions(Side::kInput, "Total: 2", "Files: 1", "Folders: 1");
  tree.Folder("in");
  tree.Folder("out");
  win.chooser_answers = {P("in"), P("in"), P("out")};

  ASSERT_TRUE(win.Click("SpeedButton1"));
  EXPECT_TRUE(win.rows("ListBox1").empty());
  EXPECT_EQ(win.rows("ListBox2").size(), 2u);
  EXPECT_EQ(win.text("Label8"), "Total: 2");  // the counts keep the last run's numbers
  EXPECT_FALSE(win.enabled("StartBtn"));

  // The same folder again empties the view all the same.
  form->ReplaceRows(Side::kInput, testing::RowsOf(entries, folder, 3));
  ASSERT_TRUE(win.Click("SpeedButton1"));
  EXPECT_TRUE(win.rows("ListBox1").empty());

  ASSERT_TRUE(win.Click("SpeedButton2"));
  EXPECT_TRUE(win.rows("ListBox2").empty());
  EXPECT_TRUE(win.enabled("StartBtn"));
  EXPECT_FALSE(std::filesystem::exists(program_folder + "setup.ini"));
}

// ---- Drawing the entry views.

TEST_F(MainFormTest, RowsAreDrawnByTheirFolderFlag) {
  Create();
  const std::vector<std::string> entries = {
      Native("/m/Artist<DIR>"), Native("/m/Artist/Album<DIR>"),
      Native("/m/Artist/Album/01 Song.flac"), Native("/m/a<DIR>.mp3")};
  const std::vector<bool> folder = {true, true, false, false};
  for (const auto side : {Side::kInput, Side::kOutput}) {
    form->ReplaceRows(side, testing::RowsOf(entries, folder, 3));
  }
  for (const std::string box : {"ListBox1", "ListBox2"}) {
    SCOPED_TRACE(box);
    EXPECT_EQ(win.DrawRow(box, 0, 13),
              (Lines{"brush 235,235,220", "fill 0,0,512,13", "font 0,0,0", "text 0,0 Artist"}));
    EXPECT_EQ(win.DrawRow(box, 1, 13), (Lines{"brush 235,235,220", "fill 0,13,512,13", "font 0,0,0",
                                              "text 0,13 " + Native("Artist/Album")}));
    EXPECT_EQ(win.DrawRow(box, 2, 13), (Lines{"brush 255,255,255", "fill 0,26,512,13", "font 0,0,0",
                                              "text 0,26 " + Native("Artist/Album/01 Song.flac")}));
    // A file may carry "<DIR>" in its name on Linux: it is still a file row.
    EXPECT_EQ(win.DrawRow(box, 3, 13), (Lines{"brush 255,255,255", "fill 0,39,512,13", "font 0,0,0",
                                              "text 0,39 a<DIR>.mp3"}));
    EXPECT_TRUE(win.DrawRow(box, 4, 13).empty());  // past the last row
  }
  // The stored row keeps its marker; only the drawing hides it.
  EXPECT_EQ(win.rows("ListBox1").text(0), "Artist<DIR>");
}

// ---- The run's display.

TEST_F(MainFormTest, RunDisplayIsCarriedOutOnTheControls) {
  Settings(Ini(Native("/m/"), Native("/o/")));
  Create();
  form->SetStageCaption("1/5: Analyzing folders structure...");
  EXPECT_EQ(win.text("LabelTask"), "1/5: Analyzing folders structure...");
  EXPECT_EQ(form->LabelTask->Text(), "1/5: Analyzing folders structure...");
  form->SetActivityCaption("Removing: Old");
  EXPECT_EQ(win.text("LabelDoing"), "Removing: Old");
  EXPECT_EQ(form->LabelDoing->Text(), "Removing: Old");

  form->SetProgressMax(5);
  form->SetProgressPosition(7);
  EXPECT_EQ(win.progress_max(), 5);
  EXPECT_EQ(win.progress_position(), 7);

  const std::vector<std::string> in = {Native("/m/A"), Native("/m/A/x.mp3"), Native("/m/b.flac")};
  const std::vector<bool> in_folder = {true, false, false};
  const std::vector<std::string> out = {Native("/out/z.mp3")};
  const std::vector<bool> out_folder = {false};
  form->ReplaceRows(Side::kInput, testing::RowsOf(in, in_folder, 3));
  form->ReplaceRows(Side::kOutput, testing::RowsOf(out, out_folder, 5));
  const ui::ListRows& rows1 = win.rows("ListBox1");
  ASSERT_EQ(rows1.size(), 3u);
  EXPECT_EQ(rows1.text(0), "A<DIR>");
  EXPECT_TRUE(rows1.is_folder(0));
  EXPECT_EQ(rows1.text(1), Native("A/x.mp3"));
  EXPECT_FALSE(rows1.is_folder(1));
  EXPECT_EQ(rows1.text(2), "b.flac");
  ASSERT_EQ(win.rows("ListBox2").size(), 1u);
  EXPECT_EQ(win.rows("ListBox2").text(0), "z.mp3");

  form->SetCountCaptions(Side::kInput, "Total: 3", "Files: 2", "Folders: 1");
  form->SetCountCaptions(Side::kOutput, "Total: 1", "Files: 1", "Folders: 0");
  EXPECT_EQ(win.text("Label8"), "Total: 3");
  EXPECT_EQ(win.text("Label4"), "Files: 2");
  EXPECT_EQ(win.text("Label7"), "Folders: 1");
  EXPECT_EQ(win.text("Label11"), "Total: 1");
  EXPECT_EQ(win.text("Label10"), "Files: 1");
  EXPECT_EQ(win.text("Label9"), "Folders: 0");

  form->SelectInputRow(2);
  EXPECT_EQ(win.selected_row("ListBox1"), std::optional<std::size_t>(2));
  EXPECT_EQ(win.selected_row("ListBox2"), std::nullopt);
  // Replacing the rows empties the view first: an empty list leaves no row.
  form->ReplaceRows(Side::kInput, DisplayRows());
  EXPECT_TRUE(win.rows("ListBox1").empty());
  EXPECT_EQ(win.selected_row("ListBox1"), std::nullopt);

  const int pumps = win.pumps;
  form->Pump();
  EXPECT_EQ(win.pumps, pumps + 1);

  win.box_answers = {ui::kAnswerOk, ui::kAnswerOk, ui::kAnswerCancel};
  form->ShowMessage("Failed to delete: /out/z.mp3");
  EXPECT_TRUE(form->Confirm("Finished. Open log?"));
  EXPECT_FALSE(form->Confirm("Finished. Open log?"));
  ASSERT_EQ(win.boxes.size(), 3u);
  EXPECT_EQ(win.boxes[0].caption, "Korvane");
  EXPECT_EQ(win.boxes[0].text, "Failed to delete: /out/z.mp3");
  EXPECT_EQ(win.boxes[0].icon, ui::BoxIcon::kNone);
  EXPECT_EQ(win.boxes[0].buttons, ui::BoxButtons::kOk);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(win.boxes[i].caption, "Confirm");
    EXPECT_EQ(win.boxes[i].icon, ui::BoxIcon::kInformation);
    EXPECT_EQ(win.boxes[i].buttons, ui::BoxButtons::kOkCancel);
  }
}

// ---- A run from the Start button.

class RunTest : public MainFormTest {
 protected:
  RunTest() {
    tree.File("in/A/x.mp3", "x");
    tree.File("in/b.mp3", "b");
    tree.Folder("out");
    Settings(Ini(P("in/"), P("out/")));
    Create();
  }
  struct Buttons {
    bool start, choose1, choose2;
  };
  Buttons Now() const {
    return {win.enabled("StartBtn"), win.enabled("SpeedButton1"), win.enabled("SpeedButton2")};
  }
  // Boxes shown with this text.
  int Shown(const std::string& text) const {
    int n = 0;
    for (const ShownBox& b : win.boxes) n += b.text == text ? 1 : 0;
    return n;
  }
};

TEST_F(RunTest, ButtonsAreLockedDuringTheRunAndGivenBackAfter) {
  int pumps_seen = 0;
  int unlocked_pumps = 0;
  win.on_pump = [&] {
    ++pumps_seen;
    const Buttons b = Now();
    if (b.start || b.choose1 || b.choose2) ++unlocked_pumps;
  };
  win.box_answers = {ui::kAnswerCancel};  // do not open the log
  ASSERT_TRUE(win.Click("StartBtn"));
  EXPECT_GT(pumps_seen, 0);
  EXPECT_EQ(unlocked_pumps, 0);
  const Buttons after = Now();
  EXPECT_TRUE(after.start && after.choose1 && after.choose2);
  EXPECT_EQ(ReadFile(P("out/A/x.mp3")), "x");
  EXPECT_EQ(ReadFile(P("out/b.mp3")), "b");
  EXPECT_EQ(Shown("Finished. Open log?"), 1);
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_EQ(win.text("LabelTask"), "5/5: All files added");
  EXPECT_EQ(win.text("LabelDoing"), "Completed");
  EXPECT_EQ(win.text("Label8"), "Total: 3");
  EXPECT_EQ(win.text("Label11"), "Total: 3");
  EXPECT_EQ(win.rows("ListBox2").size(), 3u);
}

TEST_F(RunTest, HandlersReachedDuringTheRunLeaveItAlone) {
  bool tried = false;
  std::vector<Buttons> later;
  win.on_pump = [&] {
    if (!tried) {
      tried = true;
      EXPECT_FALSE(win.Click("StartBtn"));      // disabled: the click is ignored
      EXPECT_FALSE(win.Click("SpeedButton1"));  // likewise
      form->StartBtnClick();                    // a click already on its way
      form->SpeedButton1Click();
      form->SpeedButton2Click();
    } else {
      later.push_back(Now());
    }
  };
  ASSERT_TRUE(win.Click("StartBtn"));
  EXPECT_TRUE(win.chooser_calls.empty());
  ASSERT_FALSE(later.empty());
  for (const Buttons& b : later) EXPECT_FALSE(b.start || b.choose1 || b.choose2);
  EXPECT_EQ(Shown("Finished. Open log?"), 1);  // one run, to its end
  EXPECT_EQ(shell.opened, Lines{program_folder + "logfile.txt"});
}

TEST_F(RunTest, ExceptionIsReportedAndTheButtonsComeBack) {
  tree.Folder("prog/logfile.txt");  // the run log cannot be created

  ASSERT_TRUE(win.Click("StartBtn"));
  ASSERT_EQ(win.boxes.size(), 1u);
  EXPECT_EQ(win.boxes[0].caption, "Korvane");
  EXPECT_EQ(win.boxes[0].text, "File access denied.");
  EXPECT_EQ(win.boxes[0].icon, ui::BoxIcon::kError);
  const Buttons after = Now();
  EXPECT_TRUE(after.start && after.choose1 && after.choose2);
  // The window waits for the next event: a second Start runs.
  std::filesystem::remove(P("prog/logfile.txt"));
  win.box_answers = {ui::kAnswerCancel};
  ASSERT_TRUE(win.Click("StartBtn"));
  EXPECT_EQ(Shown("Finished. Open log?"), 1);
}

TEST_F(RunTest, RejectedRootsShowAnErrorMessage) {
  // An output folder inside the input.
  win.chooser_answers = {P("in/A")};
  ASSERT_TRUE(win.Click("SpeedButton2"));
  ASSERT_TRUE(win.Click("StartBtn"));
  ASSERT_EQ(win.boxes.size(), 1u);
  EXPECT_EQ(win.boxes[0].caption, "Error");
  EXPECT_EQ(win.boxes[0].icon, ui::BoxIcon::kError);
  EXPECT_EQ(win.boxes[0].text,
            "Input and output folders must be different and must not contain each other.");
  EXPECT_TRUE(win.enabled("StartBtn"));
  EXPECT_TRUE(win.enabled("SpeedButton1"));
  EXPECT_EQ(ReadFile(P("in/A/x.mp3")), "x");
}

TEST_F(RunTest, MissingRootFoldersAreRejectedAlike) {
  for (const std::string side : {"in", "out"}) {
    SCOPED_TRACE(side);
    win.boxes.clear();
    std::filesystem::rename(P(side), P("away"));
    ASSERT_TRUE(win.Click("StartBtn"));
    ASSERT_EQ(win.boxes.size(), 1u);
    EXPECT_EQ(win.boxes[0].caption, "Error");
    EXPECT_EQ(win.boxes[0].icon, ui::BoxIcon::kError);
    EXPECT_EQ(win.boxes[0].text, (side == "in" ? "Input" : "Output") +
                                     std::string(" folder not found: ") + P(side + "/"));
    EXPECT_FALSE(std::filesystem::exists(P(side)));
    std::filesystem::rename(P("away"), P(side));
  }
}

TEST_F(RunTest, OutputHeldByAnotherRunShowsABoxAndStartsNothing) {
  // Another program's run (korvane-sync from a timer, say) holds the output.
  const LockAttempt other = fs.LockFolder(P("out"));
  ASSERT_EQ(other.state, LockState::kHeld);
  ASSERT_TRUE(win.Click("StartBtn"));
  ASSERT_EQ(win.boxes.size(), 1U);
  EXPECT_EQ(win.boxes[0].caption, "Error");
  EXPECT_EQ(win.boxes[0].icon, ui::BoxIcon::kError);
  EXPECT_EQ(win.boxes[0].text, "Another run is using the output folder: " + P("out/"));
  EXPECT_FALSE(std::filesystem::exists(program_folder + "logfile.txt"));
  EXPECT_TRUE(fs.calls.empty()) << ::testing::PrintToString(fs.calls);
  EXPECT_TRUE(win.enabled("StartBtn"));
  // Nothing but the other run's lock file, which Windows runs keep there.
  EXPECT_EQ(tree.List("out"), testing::kWindows ? Lines{"out/.korvane-lock"} : Lines{});
}

// An output folder that holds the program folder (the program unpacked into
// the mirror, its tools below it) would lose them in stage 2: refused with a
// box naming both, before anything is read or written.
TEST_F(MainFormTest, OutputThatHoldsTheProgramFolderShowsABoxAndStartsNothing) {
  tree.File("in/b.mp3", "b");
  Settings(Ini(P("in/"), P("")));
  Create();
  fs.calls.clear();
  ASSERT_TRUE(win.Click("StartBtn"));
  ASSERT_EQ(win.boxes.size(), 1U);
  EXPECT_EQ(win.boxes[0].icon, ui::BoxIcon::kError);
  EXPECT_EQ(win.boxes[0].text, "The program folder must not be inside the output folder: " +
                                   program_folder + " (output folder " + P("") + ")");
  EXPECT_TRUE(fs.calls.empty()) << ::testing::PrintToString(fs.calls);
  EXPECT_FALSE(std::filesystem::exists(program_folder + "logfile.txt"));
  EXPECT_TRUE(std::filesystem::exists(P("in/b.mp3")));
  EXPECT_TRUE(win.enabled("StartBtn"));
}

// Two windows started from one program folder share its Temp.wav and its
// run log. A run holds the log from its start: the other window's run ends
// with the log's error before it does anything, so it never deletes the
// Temp.wav of a conversion that the first window has going.
TEST_F(RunTest, TwoWindowsFromOneProgramFolderAreKeptApartByTheRunLog) {
  tree.File("in2/c.mp3", "c");
  tree.Folder("out2");
  FakeWindowing win2;
  FaultyFileSystem fs2;
  const std::unique_ptr<ProcessRunner> runner = CreateNativeProcessRunner();
  PipelineConverter converter2(fs2, *runner, program_folder,
                               program_folder);  // deletes a Temp.wav it finds
  TMainForm second(win2, fs2, converter2, shell, program_folder + kProgramName, places);
  win2.chooser_answers = {P("in2"), P("out2")};
  ASSERT_TRUE(win2.Click("SpeedButton1"));
  ASSERT_TRUE(win2.Click("SpeedButton2"));
  // The first window's decoder has written Temp.wav when the second starts.
  tree.File("prog/Temp.wav", "the first window's");
  bool started = false;
  win.on_pump = [&] {
    if (started) return;
    started = true;
    ASSERT_TRUE(win2.Click("StartBtn"));
  };
  win.box_answers = {ui::kAnswerCancel};
  ASSERT_TRUE(win.Click("StartBtn"));
  ASSERT_TRUE(started);
  ASSERT_EQ(win2.boxes.size(), 1U);
  // In the error box, which ends every message with a full stop.
  EXPECT_EQ(win2.boxes[0].text,
            "Another Korvane window is using " + program_folder + "logfile.txt.");
  EXPECT_EQ(ReadFile(P("prog/Temp.wav")), "the first window's");
  EXPECT_EQ(tree.List("out2"), Lines{});
  EXPECT_EQ(ReadFile(P("out/b.mp3")), "b");  // the first run went on to its end
  EXPECT_EQ(Shown("Finished. Open log?"), 1);
}

TEST_F(RunTest, CloseDuringTheRunSavesAndTheRunGoesOnToItsEnd) {
  bool closed = false;
  win.on_pump = [&] {
    if (closed) return;
    closed = true;
    win.Close();
    EXPECT_EQ(ReadFile(program_folder + "setup.ini"), Ini(P("in/"), P("out/")));
  };
  std::filesystem::remove(program_folder + "setup.ini");
  ASSERT_TRUE(win.Click("StartBtn"));
  ASSERT_TRUE(closed);
  EXPECT_TRUE(win.quit_requested);
  // The final question is still asked after the close, and the run's work done.
  const auto quit = std::find(win.log.begin(), win.log.end(), "quit");
  const auto question =
      std::find(win.log.begin(), win.log.end(), "box Confirm|Finished. Open log?");
  ASSERT_NE(question, win.log.end());
  EXPECT_LT(quit, question);
  EXPECT_EQ(ReadFile(P("out/b.mp3")), "b");
}

}  // namespace
}  // namespace korvane
