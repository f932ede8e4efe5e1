// Windows stoppable runner: CreateProcessW from the exact command line of the
// tool templates, each tool without a console and in a job object of its own;
// StopAll terminates every job still running. A piped run joins a decoder's
// standard output to an encoder's standard input by an anonymous pipe.
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/command_line_win32.h"
#include "platform/stoppable_process.h"
#include "platform/win32_support.h"

namespace korvane {
namespace {

// The attribute list of a start, deleted on every way out.
class AttributeList {
 public:
  // Only the handles of `inherited` (inheritable ones, none twice) reach the
  // tool, whatever else this process has opened as inheritable; the vector
  // must outlive the list. ok() is false when the system refused.
  explicit AttributeList(const std::vector<HANDLE>& inherited) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return;
    }
    ok_ = ::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                      const_cast<HANDLE*>(inherited.data()),
                                      inherited.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
  }
  ~AttributeList() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;

  bool ok() const { return ok_; }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ok_ = false;
};

// A started tool: its job (none when the system would not give it one, as
// an older system does for a process that is in a job already) and its
// process.
struct Tool {
  UniqueHandle job;
  UniqueHandle process;
};

class Win32StoppableRunner final : public StoppableProcessRunner {
 public:
  Win32StoppableRunner() {
    // One inheritable null device for every tool's standard streams, opened
    // once; the attribute list keeps each tool to this handle and, in a
    // piped run, its own end of the pipe.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    null_ = UniqueHandle(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                       0, nullptr));
  }

  // A handed file is opened by the tool by its name (see HeldFile).
  std::optional<int> RunAndWait(const std::vector<ProgramArgument>& command,
                                const HeldFile* /*handed*/) override {
    if (command.empty()) return std::nullopt;
    Tool tool;
    {
      // A stop never misses a tool: it is either refused here or known to
      // the stop before the lock is released.
      const std::lock_guard lock(mutex_);
      if (stopped_) return kStoppedStatus;
      if (!Launch(command, tool, null_.get(), null_.get())) return std::nullopt;
      running_.insert(&tool);
    }
    return Await(tool);
  }

  PipedStatuses RunPipedAndWait(const std::vector<ProgramArgument>& producer,
                                const std::vector<ProgramArgument>& consumer,
                                const HeldFile* /*handed*/) override {
    if (producer.empty()) return {};
    Tool decoder;
    Tool encoder;
    bool encoding = false;
    {
      const std::lock_guard lock(mutex_);
      if (stopped_) return {kStoppedStatus, kStoppedStatus};
      // Both ends are inheritable, but each tool's attribute list hands it
      // its own end only; the ends of this process close when this block
      // ends, so that an ended decoder gives the encoder the end of its
      // input and an ended encoder fails the decoder's next write.
      SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
      HANDLE read = nullptr;
      HANDLE write = nullptr;
      if (!::CreatePipe(&read, &write, &inherit, kPipeSize)) return {};
      const UniqueHandle read_end(read);
      const UniqueHandle write_end(write);
      if (!Launch(producer, decoder, null_.get(), write_end.get())) return {};
      running_.insert(&decoder);
      encoding = Launch(consumer, encoder, read_end.get(), null_.get());
      if (encoding) {
        running_.insert(&encoder);
      } else {
        Stop(decoder);  // nobody would read what it writes
      }
    }
    if (!encoding) return {Await(decoder), std::nullopt};
    const std::optional<int> encoded = Await(encoder);
    return {Await(decoder), encoded};
  }

  void StopAll() override {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    for (const Tool* tool : running_) Stop(*tool);
  }

 private:
  static constexpr DWORD kPipeSize = 1 << 16;

  static void Stop(const Tool& tool) {
    if (tool.job.valid()) ::TerminateJobObject(tool.job.get(), kStoppedStatus);
    ::TerminateProcess(tool.process.get(), kStoppedStatus);
  }

  // Waits for a started tool to end and forgets it: its exit code, or
  // kStoppedStatus when a stop came while it was known, whether or not the
  // stop was what ended it. Closing its job (when `tool` goes out of scope)
  // ends the helpers that the tool left running. Once stopped, a tool that
  // lives on is stopped again now and then: under Wine a tool stopped while
  // it was still starting can miss the stop and wait for ever. After
  // kGiveUpAfterStop the wait ends all the same, so the program can end.
  int Await(Tool& tool) {
    std::optional<std::chrono::steady_clock::time_point> stopped_at;
    while (::WaitForSingleObject(tool.process.get(), kStopCheck) == WAIT_TIMEOUT) {
      const std::lock_guard lock(mutex_);
      if (!stopped_) continue;
      const auto now = std::chrono::steady_clock::now();
      if (!stopped_at) stopped_at = now;
      if (now - *stopped_at >= kGiveUpAfterStop) {
        running_.erase(&tool);
        return kStoppedStatus;
      }
      Stop(tool);
    }
    const int code = AwaitExitCode(tool.process.get());
    const std::lock_guard lock(mutex_);
    running_.erase(&tool);
    return stopped_ ? kStoppedStatus : code;
  }

  static constexpr DWORD kStopCheck = 500;  // ms
  static constexpr std::chrono::seconds kGiveUpAfterStop{10};

  // Starts `command` suspended, without a console, standard input `input`,
  // standard output `output` and standard error the null device (all of
  // them inheritable handles), puts it into a job of its own and lets it
  // run. False when it cannot be started; then nothing of it is left.
  bool Launch(const std::vector<ProgramArgument>& command, Tool& tool, HANDLE input,
              HANDLE output) {
    if (!null_.valid()) return false;
    const std::optional<std::string> line = BuildCommandLine(command);
    if (!line) return false;
    std::vector<HANDLE> inherited = {null_.get()};
    for (const HANDLE stream : {input, output}) {
      if (std::find(inherited.begin(), inherited.end(), stream) == inherited.end()) {
        inherited.push_back(stream);
      }
    }
    const AttributeList attributes(inherited);
    if (!attributes.ok()) return false;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = null_.get();
    startup.lpAttributeList = attributes.get();
    // No console: tools side by side must not write into ours, nor take our
    // console's Ctrl+C on their own.
    const DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT;
    PROCESS_INFORMATION info{};
    if (!StartProcess(*line, true, flags, startup.StartupInfo, info)) return false;
    tool.process = UniqueHandle(info.hProcess);
    const UniqueHandle thread(info.hThread);

    // The tool's own helpers join its job, so that a stop reaches them.
    tool.job = UniqueHandle(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!tool.job.valid() ||
        !::SetInformationJobObject(tool.job.get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits) ||
        !::AssignProcessToJobObject(tool.job.get(), tool.process.get())) {
      tool.job.Reset();  // stopped by TerminateProcess instead
    }
    if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
      ::TerminateProcess(tool.process.get(), 1);
      ::WaitForSingleObject(tool.process.get(), INFINITE);
      return false;
    }
    return true;
  }

  UniqueHandle null_;
  std::mutex mutex_;
  bool stopped_ = false;
  std::set<const Tool*> running_;
};

}  // namespace

std::unique_ptr<StoppableProcessRunner> CreateStoppableProcessRunner() {
  return std::make_unique<Win32StoppableRunner>();
}

}  // namespace korvane
