// Loading and saving the settings file. It looks like an INI file but is
// read line by line by fixed rules, never by an INI reader.
#include "settings/settings.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/code_page.h"
#include "platform/io_error.h"
#include "platform/path.h"
#include "platform/text_file.h"

namespace korvane {
namespace {

constexpr std::string_view kHeaderLine = "[Velmor's Korvane Synchronizer]";
constexpr std::string_view kInputKey = "InDir";
constexpr std::string_view kOutputKey = "OutDir";
constexpr const char* kCorruptMessage = "Error! Ini file corrupted!";
// "Error! Not all settings were loaded. Error in the file "<path>"." The
// text is Russian in every build; the bytes are UTF-8, so the compiler must
// read this file as UTF-8 (MSVC: /utf-8).
constexpr const char* kIncompleteMessage =
    "Ошибка! Не все настройки были загружены. Ошибка в файле \"";

// A root from a hand-edited file may lack the trailing separator; the run
// relies on it, so it is put back. An empty field stays empty.
std::string AsFolderRoot(std::string value) {
  if (value.empty()) return value;
  return WithTrailingSeparator(std::move(value));
}

// A value as it is saved: a line end in it would end its line, and the rest
// would be read as a line of its own, able to set the other root
// ("/srv/mirror<LF>InDir=/home/me/"); such a value is saved empty.
std::string OnOneLine(const std::string& value) {
  return value.find_first_of("\r\n") == std::string::npos ? value : std::string();
}

// A file written under a temporary name: deleted on every way out unless
// it has been put in place by then.
class PendingFile {
 public:
  PendingFile(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (fs_.FileExists(path_)) fs_.DeleteFile(path_);
  }
  const std::string& path() const { return path_; }

 private:
  FileSystem& fs_;
  std::string path_;
};

}  // namespace

void LoadState(FileSystem& fs, const std::string& folder, SettingsHost& host) {
  const std::string path = folder + kSettingsFileName;
  const std::unique_ptr<TextReader> file = fs.OpenTextFile(path);

  if (file->ReadLine() != kHeaderLine) {
    if (!host.ShowErrorMessage(kCorruptMessage)) {
      host.Halt();
      return;
    }
    host.RequestQuit();
    return;
  }

  int recognised = 0;
  while (!file->AtEnd()) {
    const std::string line = file->ReadLine();
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;  // the empty key
    const std::string_view key(line.data(), eq);
    if (key == kInputKey) {
      host.SetInputRoot(AsFolderRoot(line.substr(eq + 1)));
      ++recognised;
    } else if (key == kOutputKey) {
      host.SetOutputRoot(AsFolderRoot(line.substr(eq + 1)));
      ++recognised;
    }
  }

  if (recognised != 2) {
    host.ShowMessage(kIncompleteMessage + folder + kSettingsFileName + "\".");
  }
}

void SaveState(FileSystem& fs, const std::string& folder, const std::string& input_root,
               const std::string& output_root) {
  // A broken setup.ini ends the next start without saving, which loses the
  // folders for good: the new file takes its place only when complete.
  const std::string path = folder + kSettingsFileName;
  const PendingFile pending(fs, TemporarySibling(path));
  {
    const std::string lines[] = {std::string(kHeaderLine),
                                 std::string(kInputKey) + "=" + OnOneLine(input_root),
                                 std::string(kOutputKey) + "=" + OnOneLine(output_root)};
    // The code page of earlier versions and of other programs while it
    // holds every character; a folder named in another script needs more.
    const bool fits = std::all_of(std::begin(lines), std::end(lines),
                                  [](const std::string& line) { return FitsSystemCodePage(line); });
    const std::unique_ptr<TextWriter> file =
        fs.CreateTextFile(pending.path(), fits ? TextEncoding::kCodePage : TextEncoding::kUnicode);
    for (const std::string& line : lines) file->WriteLine(line);
    file->Close();
  }  // released before it is renamed or deleted, as Windows requires
  // Refused when setup.ini is read-only or a folder, as creating it was.
  if (fs.ReplaceFile(pending.path(), path) != FileOutcome::kDone) {
    throw IoError(win_error::kAccessDenied);
  }
}

}  // namespace korvane
