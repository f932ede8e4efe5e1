// Loading and saving the settings file. It looks like an INI file but is
// read line by line by fixed rules, never by an INI reader.
#include "settings/settings.h"

#include <memory>
#include <string>
#include <string_view>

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

}  // namespace

void LoadState(FileSystem& fs, const std::string& program_folder, SettingsHost& host) {
  const std::string path = program_folder + kSettingsFileName;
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
    host.ShowMessage(kIncompleteMessage + program_folder + kSettingsFileName + "\".");
  }
}

void SaveState(FileSystem& fs, const std::string& program_folder, const std::string& input_root,
               const std::string& output_root) {
  const std::unique_ptr<TextWriter> file = fs.CreateTextFile(program_folder + kSettingsFileName);
  file->WriteLine(kHeaderLine);
  file->WriteLine(std::string(kInputKey) + "=" + input_root);
  file->WriteLine(std::string(kOutputKey) + "=" + output_root);
  file->Close();
}

}  // namespace korvane
