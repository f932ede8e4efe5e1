// Whole runs in the Win32 window: the program's own file services, process
// runner and conversion pipelines, with this test program standing in for
// the tools, clicked through by a user thread while the window's thread
// runs the event loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/pipeline_converter.h"
#include "convert/tools.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "tests/support/noting_tag_copier.h"
#include "tests/support/stand_in_tool.h"
#include "tests/support/temp_tree.h"
#include "tests/ui/stub_services.h"
#include "tests/ui/win32/win32_test_support.h"
#include "ui/main_form.h"
#include "ui/native_windowing.h"
#include "ui/win32/win32_windowing.h"

namespace korvane {
namespace {

using ::korvane::testing::Click;
using ::korvane::testing::CloseMainWindow;
using ::korvane::testing::Eventually;
using ::korvane::testing::FindDialog;
using ::korvane::testing::Painted;
using ::korvane::testing::ReadFile;
using ::korvane::testing::RecordingShell;
using ::korvane::testing::StandIn;
using ::korvane::testing::TempTree;
using ::korvane::testing::TextOf;
using ::korvane::testing::User;

const std::string kHeader = "[Velmor's Korvane Synchronizer]";

// Builds the whole file with CR LF line ends, so one string serves both as the settings the
// program reads and as the bytes expected after it has saved them.
std::string Ini(const std::string& in, const std::string& out) {
  return kHeader + "\r\nInDir=" + in + "\r\nOutDir=" + out + "\r\n";
}

// Looks the window up afresh at each call, so no handle is held from before Create has made the
// controls.
HWND Control(const std::string& name) { return ui::Win32Control(name); }

// Waits for the box with `text` and answers it with OK or Cancel.
bool AnswerBox(const std::string& text, bool ok) {
  HWND box = nullptr;
  // The search leaves its last find in `box`. A box with some other text keeps the wait going and
  // is never clicked, so an unexpected message makes this return false after 60 seconds.
  const bool seen = Eventually(
      [&] {
        box = FindDialog();
        if (box == nullptr) return false;
        // The message is a child window of the box, so its direct children are compared, and the
        // text must match exactly.
        for (HWND s = GetWindow(box, GW_CHILD); s != nullptr; s = GetWindow(s, GW_HWNDNEXT)) {
          if (TextOf(s) == text) return true;
        }
        return false;
      },
      std::chrono::seconds(60));
  if (!seen) return false;
  Click(GetDlgItem(box, ok ? IDOK : IDCANCEL));
  // Waiting until the box is destroyed or hidden keeps a later FindDialog from meeting the box
  // just answered.
  return Eventually([&] { return IsWindow(box) == FALSE || IsWindowVisible(box) == FALSE; });
}

class Win32RunTest : public ::testing::Test {
 protected:
  Win32RunTest() {
    // The settings file holds the roots in the ANSI code page; the names
    // below them are the system's, in UTF-16.
    tree.File("Music lib/Artist Ä/Album/01 Song.flac", "flac");
    // This track needs no tool: the tests expect its bytes unchanged in the output folder.
    tree.File("Music lib/Artist Ä/b.wma", "wma");
    tree.File("Music lib/c.ogg", "ogg");
    // Nothing in the library matches this folder, so the run has to remove it together with its
    // file.
    tree.File("MP3/Old/stale.mp3", "old");
    for (const TrackKind kind : {TrackKind::kFlac, TrackKind::kOgg, TrackKind::kApe}) {
      StandIn::Install(program_folder + std::string(DecoderOf(RowOf(kind)).tool));
    }
    StandIn::Install(program_folder + std::string(EncoderTool()));
    // The decoders take a moment, as real ones do, and write Temp.wav; the
    // encoder writes its last argument.
    stand_in.Behave("flac", "sleep=700 write=4");
    // The pause has to outlast the 200 ms the user thread waits before it reads the window.
    stand_in.Behave("oggdec", "sleep=700 write=2");
    stand_in.Behave("lame", "write=-1");
    // Nothing in the tests types the two folders into the window; the form gets them from this
    // file, so it must exist before Create.
    tree.File("Program Files/Korvane/setup.ini", Ini(in, out));
  }
  // The form was built on a reference to the windowing object and so has to go first.
  ~Win32RunTest() override {
    form.reset();
    windowing.reset();
  }

  // Kept out of the constructor so that a test can change a tool's behaviour first. Call it on the
  // thread that will call Run, since Windows delivers a window's messages to the thread that
  // created it.
  void Create() {
    int argc = 0;
    windowing = ui::CreateNativeWindowing(argc, nullptr);
    form = std::make_unique<TMainForm>(*windowing, *fs, converter, shell,
                                       program_folder + "Korvane.exe",
                                       ProgramPlaces::AllIn(program_folder));
  }

  // Members are initialised in the order they stand here: the paths need the tree, and the
  // converter needs the file system, the runner and `tagged`. Moving one of these below its user
  // would hand out an object not yet constructed.
  TempTree tree;
  const std::string program_folder = tree.Path("Program Files\\Korvane\\");
  const std::string in = tree.Path("Music lib\\");
  const std::string out = tree.Path("MP3\\");
  // The call record lies beside the library and output folders, not in them, so it does not change
  // the counts.
  StandIn stand_in{tree.Path("calls.txt")};
  std::unique_ptr<FileSystem> fs = CreateNativeFileSystem();
  std::unique_ptr<ProcessRunner> runner = CreateNativeProcessRunner();
  std::vector<std::string> tagged;
  PipelineConverter converter{*fs, *runner, program_folder, program_folder,
                              std::make_unique<testing::NotingTagCopier>(tagged)};
  RecordingShell shell;
  std::unique_ptr<ui::Windowing> windowing;
  std::unique_ptr<TMainForm> form;
};

// What the window shows while a decoder blocks its thread.
struct Seen {
  std::string stage;
  std::string activity;
  std::string selected_row;
  bool painted;
  // Orders by the path in the activity line: "Artist Ä" comes before "c.ogg" because 'A' (0x41) is
  // less than 'c' (0x63).
  friend bool operator<(const Seen& a, const Seen& b) { return a.activity < b.activity; }
};

TEST_F(Win32RunTest, RunClickedThroughShowsEachTrackWhileItConvertsThenClosed) {
  Create();
  std::vector<Seen> while_decoding;
  std::vector<std::string> at_question;
  bool buttons_locked = false;
  // Run occupies the test's thread, so the clicks need another. An ASSERT that fails in here
  // leaves just this lambda; the checks after Run still execute.
  const User user([&] {
    Click(Control("StartBtn"));
    // Each decoder blocks the window's thread for a while: the window shows
    // that track, its row selected, everything painted.
    for (std::size_t decoders = 1; decoders <= 2; ++decoders) {
      // A converted track makes two calls, decoder then encoder. The first decoder is therefore
      // call 1 and the second call 3, which is 2 * decoders - 1.
      ASSERT_TRUE(Eventually([&] { return stand_in.Calls().size() >= 2 * decoders - 1; },
                             std::chrono::seconds(60)));
      Sleep(200);
      // The rows do not change while the tool runs.
      const LRESULT row = SendMessageW(Control("ListBox1"), LB_GETCURSEL, 0, 0);
      const ui::ListRows& rows = form->ListBox1->Rows();
      while_decoding.push_back({TextOf(Control("LabelTask")), TextOf(Control("LabelDoing")),
                                row >= 0 && static_cast<std::size_t>(row) < rows.size()
                                    ? std::string(rows.text(static_cast<std::size_t>(row)))
                                    : std::string("<none>"),
                                Painted(Control("LabelTask")) && Painted(Control("LabelDoing")) &&
                                    Painted(Control("ListBox1")) && Painted(Control("ListBox2"))});
    }
    HWND box = nullptr;
    // The open question holds the run at its end, so the labels, counts and locked buttons can be
    // read without a race.
    ASSERT_TRUE(Eventually([&] { return (box = FindDialog("Confirm")) != nullptr; },
                           std::chrono::seconds(60)));
    // The order of these names has to match the expected list after Run.
    for (const char* name : {"LabelTask", "LabelDoing", "Label8", "Label4", "Label7", "Label11",
                             "Label10", "Label9"}) {
      at_question.push_back(TextOf(Control(name)));
    }
    at_question.push_back(std::to_string(SendMessageW(Control("ListBox1"), LB_GETCOUNT, 0, 0)));
    at_question.push_back(std::to_string(SendMessageW(Control("ListBox2"), LB_GETCOUNT, 0, 0)));
    buttons_locked = IsWindowEnabled(Control("StartBtn")) == FALSE &&
                     IsWindowEnabled(Control("SpeedButton1")) == FALSE &&
                     IsWindowEnabled(Control("SpeedButton2")) == FALSE;
    ASSERT_TRUE(AnswerBox("Finished. Open log?", false));
    // Closing waits for the buttons to unlock, so this test closes an idle window; closing during
    // a run is the next test's case.
    ASSERT_TRUE(Eventually([] { return IsWindowEnabled(Control("StartBtn")) != FALSE; }));
    EXPECT_NE(IsWindowEnabled(Control("SpeedButton1")), FALSE);
    CloseMainWindow();
  });
  EXPECT_EQ(windowing->Run(), 0);

  // The tracks convert in the order the folders list them.
  ASSERT_EQ(while_decoding.size(), 2u);
  // Sorting makes the checks independent of the order in which the file system lists the folders.
  std::sort(while_decoding.begin(), while_decoding.end());
  const std::string stage = "5/5: Adding new files...";
  EXPECT_EQ(while_decoding[0].stage, stage);
  // The activity line shows the full path, while the list row is relative to the library folder.
  EXPECT_EQ(while_decoding[0].activity, "Transfering: " + in + "Artist Ä\\Album\\01 Song.flac");
  EXPECT_EQ(while_decoding[0].selected_row, "Artist Ä\\Album\\01 Song.flac");
  EXPECT_TRUE(while_decoding[0].painted);
  EXPECT_EQ(while_decoding[1].stage, stage);
  EXPECT_EQ(while_decoding[1].activity, "Transfering: " + in + "c.ogg");
  EXPECT_EQ(while_decoding[1].selected_row, "c.ogg");
  EXPECT_TRUE(while_decoding[1].painted);

  // Three files (01 Song.flac, b.wma, c.ogg) and two folders (Artist Ä and Album) make 5. The
  // output side gives the same counts once Old is gone.
  EXPECT_EQ(at_question, (std::vector<std::string>{"5/5: All files added", "Completed", "Total: 5",
                                                   "Files: 3", "Folders: 2", "Total: 5", "Files: 3",
                                                   "Folders: 2", "5", "5"}));
  EXPECT_TRUE(buttons_locked);
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_EQ(tree.Read("MP3/Artist Ä/Album/01 Song.mp3"), StandIn::kOutput);
  EXPECT_EQ(tree.Read("MP3/c.mp3"), StandIn::kOutput);
  EXPECT_EQ(tree.Read("MP3/Artist Ä/b.wma"), "wma");
  EXPECT_FALSE(tree.Exists("MP3/Old"));
  EXPECT_EQ(ReadFile(program_folder + "setup.ini"), Ini(in, out));
}

TEST_F(Win32RunTest, CloseDuringARunSavesAtOnceAndWaitsForTheRunsEnd) {
  // Replaces the pause set by the fixture, leaving more time for the close request to arrive while
  // the decoder runs.
  stand_in.Behave("flac", "sleep=1500 write=4");
  Create();
  // The form already has its settings, so the file can go; its return then proves that the program
  // saved.
  fs->DeleteFile(program_folder + "setup.ini");
  ASSERT_EQ(ReadFile(program_folder + "setup.ini"), "<missing>");
  bool saved_during_run = false;
  bool visible_at_question = false;
  const User user([&] {
    Click(Control("StartBtn"));
    ASSERT_TRUE(Eventually([&] { return !stand_in.Calls().empty(); }, std::chrono::seconds(60)));
    CloseMainWindow();  // waits in the queue until the decoder has ended
    // The close handler writes the settings at the run's next pump.
    saved_during_run =
        Eventually([&] { return ReadFile(program_folder + "setup.ini") != "<missing>"; },
                   std::chrono::seconds(30)) &&
        FindDialog("Confirm") == nullptr;
    ASSERT_TRUE(
        Eventually([] { return FindDialog("Confirm") != nullptr; }, std::chrono::seconds(60)));
    // Read before the answer, because the window is expected to stay up until the run is over and
    // to be hidden after Run.
    visible_at_question = IsWindowVisible(ui::Win32MainWindow()) != FALSE;
    ASSERT_TRUE(AnswerBox("Finished. Open log?", true));
  });
  // No second close is sent: the request made during the run ends the loop once the question is
  // answered.
  EXPECT_EQ(windowing->Run(), 0);
  EXPECT_TRUE(saved_during_run);
  EXPECT_TRUE(visible_at_question);
  EXPECT_EQ(shell.opened, std::vector<std::string>{program_folder + "logfile.txt"});
  // The copy was still made, so the close request did not cut the run short.
  EXPECT_EQ(tree.Read("MP3/Artist Ä/b.wma"), "wma");
  EXPECT_EQ(ReadFile(program_folder + "setup.ini"), Ini(in, out));
  EXPECT_EQ(IsWindowVisible(ui::Win32MainWindow()), FALSE);
}

}  // namespace
}  // namespace korvane
