// A stand-in for an external tool: the test binary itself, started again
// through a symbolic link named after the tool. It records how it was started
// and then does what its test asked: write the output file named by one of
// its arguments, refuse an existing one, sleep, end with a status or by a
// signal. Compile stand_in_tool.cpp into the test executable (not a library):
// it takes over before main when the record variable is set.
#pragma once

#include <string>
#include <vector>

namespace korvane::testing {

// One start of a stand-in, as it saw itself.
struct StandInCall {
  std::vector<std::string> argv;  // argv[0] as the starter passed it
  std::string cwd;
  std::vector<int> fds;  // every descriptor open when it started, ascending
  std::string probe;     // KORVANE_STAND_IN_PROBE, or "<unset>"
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

  // What the stand-in whose argv[0] ends in "/<name>" (or is "<name>") does
  // after recording: blank-separated words, carried out in the order given.
  //   sleep=MS   waits MS milliseconds
  //   fresh      makes a later write= end with status 1, writing nothing,
  //              when its file exists already (as the FLAC tool does)
  //   write=K    creates the file named by argument K (K < 0 counts from the
  //              end: -1 is the last) holding kOutput
  //   empty=K    creates that file empty
  //   signal=N   ends by signal N
  //   exit=N     the status to end with once every word is done (default 0)
  void Behave(const std::string& name, const std::string& actions);

  // Forgets the starts recorded so far.
  void Forget();

  // Every start recorded so far, in order.
  std::vector<StandInCall> Calls() const;
  // Only their argument vectors.
  std::vector<std::vector<std::string>> Argvs() const;

  // Creates a symbolic link at `path` (and the folders on its way) to the
  // test binary: a tool named after the link's last component.
  static void Install(const std::string& path);

  static constexpr const char* kOutput = "stand-in output";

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

// True when this process has no child left, running or a zombie.
bool NoChildLeft();

}  // namespace korvane::testing
