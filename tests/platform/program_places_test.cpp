// Where the program's files go: the rule as a table of facts of both
// systems, then this system's facts and the folders made for the user, on
// the disk.
#include "platform/program_places.h"

#ifdef _WIN32
#include <stdlib.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/system.h"
#include "tests/support/temp_tree.h"

namespace korvane {

// GoogleTest calls this to show a ProgramPlaces when a comparison fails. It finds the function by
// argument-dependent lookup, so it has to stay in the namespace of ProgramPlaces and out of the
// unnamed one below; otherwise a failure may print raw bytes.
void PrintTo(const ProgramPlaces& p, std::ostream* os) {
  *os << "{tools " << p.tools << ", settings " << p.settings << ", log " << p.log << ", temp_wav "
      << p.temp_wav << "}";
}

namespace {

using testing::Native;
using testing::TempTree;
using Environment = std::map<std::string, std::string>;

// One row of the rule table: the text that a failure shows, the facts handed in and the places
// expected from them. As the facts are plain data, the rows of both systems run on either one.
struct Case {
  const char* what;
  PlaceFacts facts;
  ProgramPlaces expected;
};

// A Linux build installed below /usr, and its build folder.
PlaceFacts Linux(const std::string& program_folder, bool writable, Environment environment) {
  // The uninstaller field is not named here and keeps its default. The two installed folders are
  // the same in each row, so a row counts as installed only through its program folder:
  // "/usr/bin/" matches, "/opt/korvane/" does not.
  return {.user_folders = UserFolders::kXdg,
          .program_folder = program_folder,
          .program_folder_writable = writable,
          .installed_program_folder = "/usr/bin/",
          .installed_tools_folder = "/usr/lib/korvane/",
          .environment = std::move(environment)};
}

// Only a copy installed outside a Programs folder needs the uninstaller to be recognised, so the
// flag is false unless a row sets it.
PlaceFacts Windows(const std::string& program_folder, bool writable, Environment environment,
                   bool uninstaller = false) {
  return {.user_folders = UserFolders::kWindows,
          .program_folder = program_folder,
          .program_folder_writable = writable,
          .installed_program_folder = "",  // no install prefix
          .installed_tools_folder = "",
          .uninstaller_in_program_folder = uninstaller,
          .environment = std::move(environment)};
}

// Each variable has a value of its own, so a place taken from the wrong variable shows up in the
// result.
const Environment kXdgAll = {{"HOME", "/home/ann"},
                             {"XDG_CONFIG_HOME", "/cfg"},
                             {"XDG_STATE_HOME", "/st"},
                             {"XDG_CACHE_HOME", "/ca"},
                             {"XDG_RUNTIME_DIR", "/run/user/1000"}};
// With HOME alone, each user folder has to come from its default below HOME.
const Environment kHomeOnly = {{"HOME", "/home/ann"}};
const std::string kBuild = "/home/ann/korvane/build/release/bin/";
// What an installed copy gets from HOME alone. With no runtime folder given, temp_wav falls back
// to the cache folder.
const ProgramPlaces kInstalledDefaults = {.tools = "/usr/lib/korvane/",
                                          .settings = "/home/ann/.config/korvane/",
                                          .log = "/home/ann/.local/state/korvane/",
                                          .temp_wav = "/home/ann/.cache/korvane/"};
const Environment kWindowsUser = {{"APPDATA", "C:\\Users\\Ann\\AppData\\Roaming"},
                                  {"LOCALAPPDATA", "C:\\Users\\Ann\\AppData\\Local"}};
const std::string kProgramFiles = "C:\\Program Files\\Korvane\\";
// The folder directly above the program's is Programs, which marks an installed copy even where
// the user can write to it.
const std::string kPerUser = "C:\\Users\\Ann\\AppData\\Local\\Programs\\Korvane\\";

// Where an installed Windows copy in `folder` keeps its files.
ProgramPlaces WindowsInstalled(const std::string& folder) {
  // The tools folder comes back spelled as it was given, forward slashes included. The other three
  // follow from kWindowsUser, so this fits only rows that use that environment.
  return {.tools = folder,
          .settings = "C:\\Users\\Ann\\AppData\\Roaming\\Korvane\\",
          .log = "C:\\Users\\Ann\\AppData\\Local\\Korvane\\",
          .temp_wav = "C:\\Users\\Ann\\AppData\\Local\\Korvane\\"};
}

// No row reads the disk or the real environment: the facts go straight to DecidePlaces, and the
// result depends on them alone.
TEST(ProgramPlaces, RuleOverTheFactsOfBothSystems) {
  // Each place falls back by itself: with a relative HOME and XDG_STATE_HOME "/st", the log still
  // goes to "/st/korvane/" while settings and temp_wav end in the program folder. A value is kept
  // as written and gets a separator only if it lacks one: "/" gives "/korvane/", and "E:/Roaming"
  // gives "E:/Roaming\Korvane\". "E:Local" names a drive but no root, so it counts as relative and
  // is passed over.
  const Case cases[] = {
      {"a build folder it can write keeps everything, whatever the variables say",
       Linux(kBuild, true, kXdgAll), ProgramPlaces::AllIn(kBuild)},
      {"a read-only copy outside the prefix: its own tools, the XDG folders",
       Linux("/opt/korvane/", false, kXdgAll),
       {.tools = "/opt/korvane/",
        .settings = "/cfg/korvane/",
        .log = "/st/korvane/",
        .temp_wav = "/run/user/1000/korvane/"}},
      {"installed, run by a user: the installed tools, the XDG defaults",
       Linux("/usr/bin/", false, kHomeOnly), kInstalledDefaults},
      {"installed, run by root, who could write /usr/bin: the same",
       Linux("/usr/bin/", true, kHomeOnly), kInstalledDefaults},
      {"no runtime folder: Temp.wav in the cache folder",
       Linux("/usr/bin/", false,
             {{"HOME", "/home/ann"}, {"XDG_CACHE_HOME", "/ca"}, {"XDG_STATE_HOME", "/st"}}),
       {.tools = "/usr/lib/korvane/",
        .settings = "/home/ann/.config/korvane/",
        .log = "/st/korvane/",
        .temp_wav = "/ca/korvane/"}},
      {"empty and relative values count as unset",
       Linux("/usr/bin/", false,
             {{"HOME", "/home/ann"},
              {"XDG_CONFIG_HOME", ""},
              {"XDG_STATE_HOME", "state"},
              {"XDG_CACHE_HOME", "./cache"},
              {"XDG_RUNTIME_DIR", ""}}),
       kInstalledDefaults},
      {"trailing separators are not doubled",
       Linux("/usr/bin/", false,
             {{"HOME", "/home/ann/"}, {"XDG_CONFIG_HOME", "/cfg/"}, {"XDG_RUNTIME_DIR", "/"}}),
       {.tools = "/usr/lib/korvane/",
        .settings = "/cfg/korvane/",
        .log = "/home/ann/.local/state/korvane/",
        .temp_wav = "/korvane/"}},
      {"HOME at the root",
       Linux("/usr/bin/", false, {{"HOME", "/"}}),
       {.tools = "/usr/lib/korvane/",
        .settings = "/.config/korvane/",
        .log = "/.local/state/korvane/",
        .temp_wav = "/.cache/korvane/"}},
      {"no HOME and no variable: the program folder, where writing fails as before",
       Linux("/usr/bin/", false, {{"HOME", "relative"}, {"XDG_STATE_HOME", "/st"}}),
       {.tools = "/usr/lib/korvane/",
        .settings = "/usr/bin/",
        .log = "/st/korvane/",
        .temp_wav = "/usr/bin/"}},
      {"an unpacked zip it can write keeps everything",
       Windows("D:\\Tools\\Korvane\\", true, kWindowsUser),
       ProgramPlaces::AllIn("D:\\Tools\\Korvane\\")},
      {"under Program Files: settings roam, the log and Temp.wav stay local",
       Windows(kProgramFiles, false, kWindowsUser), WindowsInstalled(kProgramFiles)},
      {"installed per user below Programs, which it can write: the user's folders all the same",
       Windows(kPerUser, true, kWindowsUser), WindowsInstalled(kPerUser)},
      {"a Programs folder in another case, with forward slashes",
       Windows("D:/PROGRAMS/Korvane/", true, kWindowsUser),
       WindowsInstalled("D:/PROGRAMS/Korvane/")},
      {"installed elsewhere (/D=): the uninstaller beside it tells",
       Windows("D:\\Tools\\Korvane\\", true, kWindowsUser, true),
       WindowsInstalled("D:\\Tools\\Korvane\\")},
      {"Programs two levels up is no install",
       Windows("C:\\Programs\\Korvane\\bin\\", true, kWindowsUser),
       ProgramPlaces::AllIn("C:\\Programs\\Korvane\\bin\\")},
      {"a folder named My Programs is no install",
       Windows("D:\\My Programs\\Korvane\\", true, kWindowsUser),
       ProgramPlaces::AllIn("D:\\My Programs\\Korvane\\")},
      {"the Programs rule is Windows' alone", Linux("/home/ann/Programs/korvane/", true, kXdgAll),
       ProgramPlaces::AllIn("/home/ann/Programs/korvane/")},
      {"a share, a trailing backslash, a relative value",
       Windows(kProgramFiles, false,
               {{"APPDATA", "\\\\srv\\profiles\\ann\\"}, {"LOCALAPPDATA", "AppData\\Local"}}),
       {.tools = kProgramFiles,
        .settings = "\\\\srv\\profiles\\ann\\Korvane\\",
        .log = kProgramFiles,
        .temp_wav = kProgramFiles}},
      {"a drive with a forward slash; a drive without its root is relative",
       Windows(kProgramFiles, false, {{"APPDATA", "E:/Roaming"}, {"LOCALAPPDATA", "E:Local"}}),
       {.tools = kProgramFiles,
        .settings = "E:/Roaming\\Korvane\\",
        .log = kProgramFiles,
        .temp_wav = kProgramFiles}},
      {"Windows ignores the XDG variables",
       Windows(kProgramFiles, false, {{"HOME", "C:\\Users\\Ann"}, {"XDG_CONFIG_HOME", "C:\\x"}}),
       ProgramPlaces::AllIn(kProgramFiles)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecidePlaces(c.facts), c.expected);
  }
}

// ---- This system's facts, on the disk.

void SetVariable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // An empty value removes the variable in the Windows C runtime, so no value and an empty one
  // come to the same here.
  _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  // POSIX tells an unset variable from an empty one, so having no value needs a call of its own.
  // The 1 below lets setenv replace a value that is already there.
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

// Sets a variable for the length of a scope, then gives back its old value.
class ScopedVariable {
 public:
  // Takes the name by value and moves it into name_, so the body has to use name_; the parameter
  // may be empty by then.
  ScopedVariable(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)) {
    // The old value is copied into a string before the variable changes, because the pointer from
    // getenv may not outlive the next change to the environment.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    SetVariable(name_, value);
  }
  // A variable that was unset before is removed again, not left empty. Several of these in one
  // scope are undone in reverse order, so even two for the same name end at the first value.
  ~ScopedVariable() { SetVariable(name_, old_); }
  // A copy would put the old value back a second time, at the end of its own scope.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  // Empty when the variable was not set at the start.
  std::optional<std::string> old_;
};

// Runs against the real environment and a real folder, with the variables fixed first so that the
// account running the tests does not affect the outcome.
TEST(ProgramPlaces, SystemFactsReadTheVariablesOfThisSystem) {
  TempTree tree;
  const std::string folder = Native(tree.Path("prog/"));
  tree.Folder("prog");
  const std::string set = testing::kWindows ? "APPDATA" : "XDG_STATE_HOME";
  // One variable of this system is removed on purpose: the machine may well have it set, and the
  // count below must be zero.
  const std::string unset = testing::kWindows ? "LOCALAPPDATA" : "XDG_RUNTIME_DIR";
  const std::string value = Native(tree.Path("st"));
  const ScopedVariable a(set, value);
  const ScopedVariable b(unset, std::nullopt);
  // The other system's variable is not this rule's.
  const std::string foreign = testing::kWindows ? "XDG_CONFIG_HOME" : "APPDATA";
  const ScopedVariable c(foreign, Native("/elsewhere"));

  // Has to come after the three scoped variables, since it reads the environment as it stands at
  // the call.
  const PlaceFacts facts = SystemPlaceFacts(folder);
  EXPECT_EQ(facts.user_folders, testing::kWindows ? UserFolders::kWindows : UserFolders::kXdg);
  EXPECT_EQ(facts.program_folder, folder);
  EXPECT_TRUE(facts.program_folder_writable);
  EXPECT_EQ(facts.environment.at(set), value);
  // An unset variable has no entry at all, as opposed to an entry with an empty value.
  EXPECT_EQ(facts.environment.count(unset), 0u);
  EXPECT_EQ(facts.environment.count(foreign), 0u);
  // Only a POSIX build has an installed form, below its install prefix.
  EXPECT_EQ(facts.installed_program_folder.empty(), testing::kWindows);
  if (!testing::kWindows) {
    EXPECT_TRUE(facts.installed_program_folder.ends_with("/bin/"));
    EXPECT_TRUE(facts.installed_tools_folder.ends_with("/lib/korvane/"));
  }
  // A writable build folder keeps everything, the test program's own too.
  EXPECT_FALSE(facts.uninstaller_in_program_folder);
  // The whole path from system facts to places. The variable set above names another folder, yet
  // the writable program folder wins.
  EXPECT_EQ(FindProgramPlaces(folder), ProgramPlaces::AllIn(folder));
}

TEST(ProgramPlaces, UninstallerBesideTheProgramIsSeenOnWindowsOnly) {
  TempTree tree;
  tree.Folder("prog");
  // A folder with exactly the uninstaller's name, so a check that only asks whether the name
  // exists would wrongly report one here.
  tree.Folder(std::string("by-name/") + kUninstallerName);
  // A folder of that name is not the uninstaller.
  EXPECT_FALSE(SystemPlaceFacts(Native(tree.Path("by-name/"))).uninstaller_in_program_folder);
  tree.File(std::string("prog/") + kUninstallerName, "MZ");
  // The file is there on both systems, but only Windows facts may report it; a POSIX build leaves
  // the flag false.
  EXPECT_EQ(SystemPlaceFacts(Native(tree.Path("prog/"))).uninstaller_in_program_folder,
            testing::kWindows);
}

TEST(ProgramPlaces, FolderThatCannotBeWrittenIsToldApart) {
  TempTree tree;
  tree.Folder("ro");
  const std::string folder = Native(tree.Path("ro/"));
  // Takes away the write permission only; read and execute stay, so the folder can still be
  // entered and listed.
  std::filesystem::permissions(
      std::filesystem::path(folder),
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // The answer is kept in a variable because the permissions are given back before it is checked.
  const bool writable = SystemPlaceFacts(folder).program_folder_writable;
  // Comes before the skips and checks: GTEST_SKIP returns from the test at once, and the folder
  // would otherwise stay read-only.
  std::filesystem::permissions(std::filesystem::path(folder), std::filesystem::perms::owner_all);
#ifndef _WIN32
  // Permission bits do not stop root from writing, so the probe would rightly answer true and the
  // expectation below could not hold.
  if (geteuid() == 0)
    GTEST_SKIP() << "root writes any folder; tests/platform/places_on_disk.sh "
                    "checks a read-only one as another user";
#endif
  if (testing::kWindows && writable) {
    GTEST_SKIP() << "this prefix's user can write a folder without write permission (root); "
                    "the Windows places test runs as another user";
  }
  EXPECT_FALSE(writable);
  EXPECT_TRUE(tree.List("ro").empty());  // the probe left nothing
}

// Covers a path with several missing levels, one that exists already, one without a trailing
// separator and one blocked by a file.
TEST(ProgramPlaces, MakeUserFolderMakesEachMissingLevel) {
  TempTree tree;
  // None of the four levels below the tree's root exists yet, so one call has to make home,
  // .local, state and korvane.
  const std::string deep = Native(tree.Path("home/.local/state/korvane/"));
  EXPECT_TRUE(MakeUserFolder(deep));
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(deep)));
  EXPECT_TRUE(MakeUserFolder(deep));                                       // there already
  // Here home is already there from the first call, and only .config and korvane are left to make.
  EXPECT_TRUE(MakeUserFolder(Native(tree.Path("home/.config/korvane"))));  // no separator
  EXPECT_TRUE(tree.Exists("home/.config/korvane"));
#ifndef _WIN32
  // The XDG rules: only the user may enter the folders made for them.
  for (const char* rel : {"home", "home/.local", "home/.local/state/korvane"}) {
    struct stat st {};
    // Ends the test if the folder is missing, so the mode below is never read from a struct that
    // stat did not fill.
    ASSERT_EQ(stat(tree.Path(rel).c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. The levels in between are
    // checked too: a folder made with the usual defaults under a umask of 022 would have 0755 and
    // fail.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << rel;
  }
#endif
  // A file where a folder should be: not made, and said so.
  tree.File("blocked", "a file");
  // The level "blocked" exists as a file, so korvane cannot be made below it. The result must be
  // false, and the file must keep its text, not give way to a folder.
  EXPECT_FALSE(MakeUserFolder(Native(tree.Path("blocked/korvane/"))));
  EXPECT_EQ(tree.Read("blocked"), "a file");
}

}  // namespace
}  // namespace korvane
