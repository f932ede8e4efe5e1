// A stand-in for an external tool: the test binary itself, started again
// under the tool's name (a symbolic link on POSIX systems, a copy named
// "<tool>.exe" on Windows). It records how it was started and then does what
// its test asked: write the output file named by one of its arguments, refuse
// an existing one, sleep, end with a status or be killed. Compile
// stand_in_tool.cpp and stand_in_tool_<os>.cpp into the test executable (not
// a library): it takes over before main when the record variable is set.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace korvane::testing {

// One start of a stand-in, as it saw itself.
struct StandInCall {
  std::vector<std::string> argv;  // as the C runtime parsed it; argv[0] as started
  std::string command_line;       // Windows: the command line the system passed
  std::string cwd;
  std::vector<int> fds;   // POSIX: every descriptor open when it started, ascending
  std::string inherited;  // Windows: "yes" when the probe handle reached it, else "no"
  std::string title;      // Windows: the title of its start-up information
  std::string show;       // Windows: the show command it was given, or "-"
  std::string probe;      // KORVANE_STAND_IN_PROBE, or "<unset>"
  std::string ids;        // process (and on Windows thread) number
  std::string streams;    // standard input, output, error: "null" each for the null device
};

// Sets the environment that turns starts of the test binary into stand-ins
// for as long as it lives, and reads back what they recorded.
class StandIn {
 public:
  // Every stand-in appends its record to `record_file`.
  explicit StandIn(std::string record_file);
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // What the stand-in named `name` (its file name without folder and without
  // ".exe"; on Windows regardless of case) does after recording:
  // blank-separated words, carried out in the order given.
  //   sleep=MS   waits MS milliseconds
  //   fresh      makes a later write= end with status 1, writing nothing,
  //              when its file exists already (as the FLAC tool does)
  //   write=K    creates the file named by argument K (K < 0 counts from the
  //              end: -1 is the last) holding kOutput; an argument "-"
  //              stands for standard output, as it does for the tools
  //   empty=K    creates that file empty
  //   drink=K    reads standard input to its end into that file
  //   drain      reads standard input to its end
  //   pour=N     writes Poured(N) to standard output (a write to a pipe
  //              without reader ends it by SIGPIPE on POSIX systems)
  //   helper     starts the stand-in once more under the name "helper" (as
  //              a tool starts a helper program of its own) and goes on
  //              without waiting for it
  //   kill       ends at once as a killed tool does (SIGKILL; on Windows
  //              TerminateProcess with code 1)
  //   signal=N   (POSIX) ends by signal N
  //   exit=N     the status to end with once every word is done (default 0)
  void Behave(const std::string& name, const std::string& actions);

  // Forgets the starts recorded so far.
  void Forget();

  // Every start recorded so far, in order.
  std::vector<StandInCall> Calls() const;
  // Only their argument vectors.
  std::vector<std::vector<std::string>> Argvs() const;

  // Makes the test binary a tool at `path` (and the folders on its way): a
  // symbolic link on POSIX systems, a copy on Windows (where `path` ends in
  // ".exe" as a tool's name does).
  static void Install(const std::string& path);

  static constexpr const char* kOutput = "stand-in output";
  // The N bytes that pour=N writes: no byte is a line end.
  static std::string Poured(std::size_t size);

 private:
  std::string record_file_;
  std::vector<std::string> behaviours_;  // variables to unset
};

// The real path of the running test binary.
std::string TestBinaryPath();

// Sets an environment variable for one scope and gives back its old value.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// Changes the current folder for one scope.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder);
  ~ScopedCurrentFolder();
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::string old_;
};

// Makes the program at `viewer` the desktop's default program for documents
// whose names end in `extension` while it lives. POSIX: PATH holds only the
// viewer's folder (the viewer must then be named "xdg-open"). Windows: the
// file association for `extension` in HKEY_CLASSES_ROOT opens them with it
// (the test prefix's own under Wine; on Windows itself that needs an
// administrator).
class ScopedDefaultViewer {
 public:
  ScopedDefaultViewer(const std::string& viewer, const std::string& extension);
  ~ScopedDefaultViewer();
  ScopedDefaultViewer(const ScopedDefaultViewer&) = delete;
  ScopedDefaultViewer& operator=(const ScopedDefaultViewer&) = delete;

 private:
  std::string old_path_;
  std::string extension_;
  bool had_path_ = false;
};

// Windows: the title of this program's own start-up information ("" on
// POSIX systems, which have none).
std::string OwnStartupTitle();

// While it lives, a signal without SA_RESTART arrives every `ms`
// milliseconds, interrupting whatever call blocks (POSIX only; Windows has no
// such signals, and constructing one there throws std::logic_error).
class IntervalSignals {
 public:
  explicit IntervalSignals(int ms);
  ~IntervalSignals();
  IntervalSignals(const IntervalSignals&) = delete;
  IntervalSignals& operator=(const IntervalSignals&) = delete;
};

// True when no child of this process is left: none running, and on POSIX
// none left as a zombie.
bool NoChildLeft();

// True when nothing is left of the process that made `call`: POSIX: it has
// ended and been reaped (no zombie). Windows: its first thread has ended and
// no handle of it is open (Wine keeps ended process objects openable, so the
// process handle is checked with OpenHandleCount instead).
bool NothingLeftOf(const StandInCall& call);

// Waits up to ten seconds until the process that made `call` has ended (a
// process that is not our child, such as a viewer the desktop started, or
// a tool's helper), so that nothing a test started outlives it. True when it
// has ended (POSIX: it is gone or a zombie).
bool AwaitEnd(const StandInCall& call);

// How many descriptors (Windows: handles) this process has open.
int OpenHandleCount();

// Keeps a file open as an inheritable handle (on POSIX a descriptor without
// close-on-exec) while it lives, and names it to the stand-ins, which report
// whether it reached them (`inherited`, or the descriptor in `fds`).
class InheritableProbe {
 public:
  explicit InheritableProbe(const std::string& path);
  ~InheritableProbe();
  InheritableProbe(const InheritableProbe&) = delete;
  InheritableProbe& operator=(const InheritableProbe&) = delete;

 private:
  long long handle_ = -1;
};

namespace stand_in_detail {

// The system's part of a stand-in (stand_in_tool_<os>.cpp).
struct OwnStart {
  std::vector<std::string> argv;
  std::string command_line;
  std::string cwd;
  std::string fds;
  std::string inherited;
  std::string title;
  std::string show;
  std::string ids;
  std::string streams;
};
OwnStart ReadOwnStart();
std::string GetEnv(const std::string& name, bool& found);
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);
// The tool name of a start: the file name without folder and ".exe".
std::string ToolName(const std::string& argv0);
bool AppendToFile(const std::string& path, const std::string& text);
bool PathExists(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& text);
std::string ReadWholeFile(const std::string& path);
// Starts the test binary as "helper" with this environment; no wait.
void StartHelper();
[[noreturn]] void Kill();
void RaiseSignal(int signal);
[[noreturn]] void ExitNow(int status);

}  // namespace stand_in_detail
}  // namespace korvane::testing
