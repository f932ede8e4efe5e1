// The stand-in tool and its recording (test code only), the part that is the
// same on every system. The stand-in part runs from a static initialiser,
// before GoogleTest starts, and ends without returning: it never runs a test
// and never reports leaks of the test binary.
#include "tests/support/stand_in_tool.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace korvane::testing {
namespace {

using namespace stand_in_detail;

// Plays two roles in one binary. In the test process, StandIn sets environment variables and later
// parses the record file. In a process started with the record variable set, the static
// initialiser kIsStandIn calls RunStandIn, which appends a record of the start, carries out the
// scripted words and exits. The two sides meet only in the environment and the record format, so
// the tags and layout written by RunStandIn and Field must change together with ReadField and
// Calls.
constexpr const char* kRecordVar = "KORVANE_STAND_IN_RECORD";
constexpr const char* kBehaviourPrefix = "KORVANE_STAND_IN_DO_";
constexpr const char* kProbeVar = "KORVANE_STAND_IN_PROBE";

// The length in front lets a value hold blanks, line ends or even "end" without confusing the
// reader: the argument "a b" is written as "arg 3", a line end, "a b" and a line end.
void Field(std::string& out, const char* tag, const std::string& value) {
  out += tag;
  out += ' ';
  out += std::to_string(value.size());
  out += '\n';
  out += value;
  out += '\n';
}

// Returns only at end of input, so it blocks for as long as some process holds the write end of
// the pipe open.
std::string ReadStandardInput() {
  std::string text;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, n);
  return text;
}

// A write to a pipe whose reader is gone ends the stand-in by SIGPIPE on
// POSIX systems, as it ends a real tool.
bool WriteStandardOutput(const std::string& text) {
  // fwrite may merely fill the buffer; the flush brings a failed write to light here, where the
  // caller can still turn it into an exit status.
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

[[noreturn]] void RunStandIn(const std::string& record_file) {
  const OwnStart start = ReadOwnStart();  // before this code opens anything
  bool found = false;
  const std::string probe = GetEnv(kProbeVar, found);

  std::string record = "call\n";
  for (const std::string& a : start.argv) Field(record, "arg", a);
  Field(record, "cmd", start.command_line);
  Field(record, "cwd", start.cwd);
  Field(record, "fds", start.fds);
  Field(record, "inherited", start.inherited);
  Field(record, "title", start.title);
  Field(record, "show", start.show);
  Field(record, "probe", found ? probe : "<unset>");
  Field(record, "ids", start.ids);
  Field(record, "streams", start.streams);
  record += "end\n";
  if (!AppendToFile(record_file, record)) ExitNow(125);

  const std::string name = start.argv.empty() ? "" : ToolName(start.argv[0]);
  std::istringstream words(GetEnv(kBehaviourPrefix + name, found));
  std::string word;
  bool fresh = false;
  int status = 0;
  while (words >> word) {
    const std::size_t eq = word.find('=');
    const std::string key = word.substr(0, eq);
    // A word without "=" gets the value 0, and so does one whose value is no number.
    const int value = eq == std::string::npos ? 0 : std::atoi(word.c_str() + eq + 1);
    if (key == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(value));
    } else if (key == "fresh") {
      fresh = true;
    } else if (key == "write" || key == "empty" || key == "drink") {
      // With four arguments, counting the tool's own name, write=-1 gives 4 - 1 = 3, the last one.
      const long index = value < 0 ? static_cast<long>(start.argv.size()) + value : value;
      // Index 0 is refused because it is the tool's own path; a bare "write", whose value is 0,
      // therefore ends here instead of overwriting the tool.
      if (index <= 0 || index >= static_cast<long>(start.argv.size())) ExitNow(124);
      const std::string& path = start.argv[static_cast<std::size_t>(index)];
      // For drink the input is read to its end before the path is looked at, so the process
      // feeding it can finish even when `fresh` then refuses the file.
      const std::string content =
          key == "drink" ? ReadStandardInput() : (key == "write" ? StandIn::kOutput : "");
      // Standard output is no file, so `fresh` does not apply to it.
      if (path == "-") {
        if (!WriteStandardOutput(content)) ExitNow(122);
        continue;
      }
      // Holds for empty= and drink= as well, but only when `fresh` comes earlier in the words.
      if (fresh && PathExists(path)) ExitNow(1);
      if (!WriteWholeFile(path, content)) ExitNow(123);
    } else if (key == "pour") {
      if (!WriteStandardOutput(StandIn::Poured(static_cast<std::size_t>(value)))) ExitNow(122);
    } else if (key == "drain") {
      ReadStandardInput();
    } else if (key == "helper") {
      StartHelper();
    } else if (key == "kill") {
      Kill();
    } else if (key == "signal") {
      RaiseSignal(value);
    } else if (key == "exit") {
      // Only noted: the words after it are still carried out, and the last exit= wins.
      status = value;
    }
  }
  ExitNow(status);
}

// Takes over the process when it was started as a stand-in.
const bool kIsStandIn = [] {
  bool found = false;
  const std::string record = GetEnv(kRecordVar, found);
  if (found) RunStandIn(record);
  return false;
}();

// Reads "<tag> <length>\n<bytes>\n" at `pos`.
bool ReadField(const std::string& text, std::size_t& pos, std::string& tag, std::string& value) {
  const std::size_t blank = text.find(' ', pos);
  const std::size_t eol = text.find('\n', pos);
  // The blank must lie on the tag's own line; one found later belongs to some value and means the
  // line is malformed.
  if (blank == std::string::npos || eol == std::string::npos || blank > eol) return false;
  tag = text.substr(pos, blank - pos);
  const std::size_t length = std::stoul(text.substr(blank + 1, eol - blank - 1));
  value = text.substr(eol + 1, length);
  // Skips the value and its closing line end. For "arg 3", a line end, "a b" and a line end at
  // position 0, the first line end is at 5, so the next field starts at 5 + 1 + 3 + 1 = 10.
  pos = eol + 1 + length + 1;
  return true;
}

}  // namespace

StandIn::StandIn(std::string record_file) : record_file_(std::move(record_file)) {
  (void)kIsStandIn;
  SetEnv(kRecordVar, record_file_);
}

std::string StandIn::Poured(std::size_t size) {
  std::string bytes(size, '\0');
  // Repeats the letters a to w, so byte 23 is "a" again. As 23 divides no power of two, a lost or
  // doubled block of 4096 bytes shifts the pattern (by two letters) and shows up in a comparison.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

StandIn::~StandIn() {
  // The variables are removed, not set back to earlier values, so two StandIn objects must not
  // overlap: the end of one would switch off the other.
  UnsetEnv(kRecordVar);
  for (const std::string& var : behaviours_) UnsetEnv(var);
}

void StandIn::Behave(const std::string& name, const std::string& actions) {
  const std::string var = kBehaviourPrefix + name;
  SetEnv(var, actions);
  // Noted so that the destructor can unset it and no later test inherits the behaviour.
  behaviours_.push_back(var);
}

// Leaves an empty file, which Calls reads as no starts at all.
void StandIn::Forget() { WriteWholeFile(record_file_, ""); }

std::vector<StandInCall> StandIn::Calls() const {
  const std::string text = ReadWholeFile(record_file_);
  std::vector<StandInCall> calls;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text.compare(pos, 5, "call\n") != 0) throw std::runtime_error("bad stand-in record");
    pos += 5;
    StandInCall call;
    std::string tag;
    std::string value;
    // In a record cut off after a whole field, neither "end" nor a further field is found, so
    // ReadField fails and the call throws instead of returning half a start.
    while (text.compare(pos, 4, "end\n") != 0) {
      if (!ReadField(text, pos, tag, value)) throw std::runtime_error("bad stand-in record");
      // A tag without a branch here is passed over silently, so a newly recorded field stays
      // invisible until it gets one.
      if (tag == "arg") {
        call.argv.push_back(value);
      } else if (tag == "cmd") {
        call.command_line = value;
      } else if (tag == "cwd") {
        call.cwd = value;
      } else if (tag == "inherited") {
        call.inherited = value;
      } else if (tag == "title") {
        call.title = value;
      } else if (tag == "show") {
        call.show = value;
      } else if (tag == "probe") {
        call.probe = value;
      } else if (tag == "ids") {
        call.ids = value;
      } else if (tag == "streams") {
        call.streams = value;
      } else if (tag == "fds") {
        // "0,1,2" becomes the numbers 0, 1 and 2; an empty value leaves the list empty.
        std::istringstream list(value);
        std::string n;
        while (std::getline(list, n, ',')) call.fds.push_back(std::stoi(n));
      }
    }
    pos += 4;
    calls.push_back(std::move(call));
  }
  return calls;
}

std::vector<std::vector<std::string>> StandIn::Argvs() const {
  std::vector<std::vector<std::string>> argvs;
  for (StandInCall& call : Calls()) argvs.push_back(std::move(call.argv));
  return argvs;
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
  // The old value must be read before the new one is set. `had_` keeps a variable that was unset
  // apart from one that was empty.
  old_ = GetEnv(name_, had_);
  SetEnv(name_, value);
}

ScopedEnv::~ScopedEnv() {
  // Scopes on the same name must end in reverse order, as nested locals do, or an inner value
  // would be put back last.
  if (had_) {
    SetEnv(name_, old_);
  } else {
    UnsetEnv(name_);
  }
}

}  // namespace korvane::testing
