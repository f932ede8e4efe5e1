// The main window: its controls and layout, the rules that keep the Start
// button and the folder tooltips up to date, the folder choosers, the drawing
// of the two entry views, the settings at creation and close, and the run's
// display. Written against the windowing layer only, so it is the same on
// every toolkit.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "engine/run_display.h"
#include "engine/sync_run.h"
#include "engine/track_converter.h"
#include "platform/file_system.h"
#include "platform/program_places.h"
#include "platform/shell.h"
#include "ui/pump_throttle.h"
#include "ui/windowing.h"

namespace korvane {

// Fixed texts of the window.
inline constexpr const char* kWindowCaption = "Korvane";
inline constexpr const char* kLabel1Caption = "Korvane: MP3 mirror of a collection";
inline constexpr const char* kSelectInputPrompt = "Select input folder";
inline constexpr const char* kSelectOutputPrompt = "Select output folder";
// The box for a chosen folder whose path holds a line break.
inline constexpr const char* kLineBreakRefused =
    "This folder cannot be used: its path holds a line break, which the settings file cannot "
    "keep. Rename the folder or choose another one.";
// A folder field shows its whole text as a tooltip from this length on,
// counted in UTF-16 code units.
inline constexpr std::size_t kPathTooltipLength = 38;
inline constexpr int kRowHeight = 13;
// The background of a folder row in an entry view.
inline constexpr ui::Color kFolderTint{235, 235, 220};

class TMainForm : public RunDisplay {
 public:
  // Creates the window from its layout, then runs FormCreate: the settings
  // file is loaded into the folder fields (its messages appear now, before
  // the window is shown) and the tooltip and Start rules are applied.
  // `program_file` is the full path of the program file: its name gives the
  // application title of the boxes, and its folder is where the folder
  // choosers start. The settings file and the run log go into the folders
  // that `places` names (the program folder, or the user's). `clock` times
  // the pumps of a run. The references must outlive the window.
  TMainForm(ui::Windowing& windowing, FileSystem& fs, TrackConverter& converter, Shell& shell,
            const std::string& program_file, const ProgramPlaces& places,
            ui::Clock clock = &std::chrono::steady_clock::now);

  // Event handlers. An exception escaping one is reported in the error box.
  void SpeedButton1Click();
  void SpeedButton2Click();
  void FormClose();
  void FormCreate();
  void StartBtnClick();
  void ListBox1DrawItem(ui::Canvas& canvas, std::size_t index, const ui::Rect& rect);
  void ListBox2DrawItem(ui::Canvas& canvas, std::size_t index, const ui::Rect& rect);

  // The run's display, carried out on the controls.
  void SetStageCaption(const std::string& text) override;
  void SetActivityCaption(const std::string& text) override;
  void SetProgressMax(int maximum) override;
  void SetProgressPosition(int position) override;
  void ReplaceRows(Side side, const DisplayRows& rows) override;
  void SetCountCaptions(Side side, const std::string& total, const std::string& files,
                        const std::string& folders) override;
  void SelectInputRow(std::size_t index) override;
  void Pump() override;
  void PumpBeforeBlocking() override;
  void ShowMessage(const std::string& text) override;
  bool Confirm(const std::string& text) override;

  // The controls, in declaration order; the window owns them.
  // NOLINTBEGIN(readability-identifier-naming)
  ui::Label* Label1 = nullptr;
  ui::EditField* Edit1 = nullptr;
  ui::Label* Label2 = nullptr;
  ui::Label* Label3 = nullptr;
  ui::EditField* Edit2 = nullptr;
  ui::Button* SpeedButton1 = nullptr;
  ui::Button* SpeedButton2 = nullptr;
  ui::ListBox* ListBox1 = nullptr;
  ui::Button* StartBtn = nullptr;
  ui::Label* Label4 = nullptr;
  ui::Label* Label5 = nullptr;
  ui::Label* Label6 = nullptr;
  ui::ListBox* ListBox2 = nullptr;
  ui::Label* Label7 = nullptr;
  ui::Label* Label8 = nullptr;
  ui::Label* Label9 = nullptr;
  ui::Label* Label10 = nullptr;
  ui::Label* Label11 = nullptr;
  ui::Label* Label12 = nullptr;
  ui::Label* LabelTask = nullptr;
  ui::ProgressBar* ProgressBar1 = nullptr;
  ui::Label* LabelDoing = nullptr;
  // NOLINTEND(readability-identifier-naming)

  // Start is enabled exactly when both folder fields hold a text.
  void ApplyStartRule();
  // The field's tooltip becomes its text and shows when that text is long.
  static void ApplyPathTooltipRule(ui::EditField& field);

 private:
  class SettingsLink;
  class RunLock;

  void ChooseRoot(std::string& remembered, const std::string& prompt, ui::EditField& field,
                  ui::ListBox& view);
  static void DrawRow(const ui::ListBox& box, ui::Canvas& canvas, std::size_t index,
                      const ui::Rect& rect);
  // Wraps a handler so that an escaping exception is reported.
  ui::EventHandler Guarded(void (TMainForm::*handler)());

  ui::Windowing& windowing_;
  FileSystem& fs_;
  std::string program_folder_;   // ends in the path separator
  std::string settings_folder_;  // of setup.ini; ends in the path separator
  std::string tools_folder_;     // of the tools a run starts; ends in the path separator
  std::string log_file_;         // the run log
  std::string title_;            // the application title
  ui::Window& window_;
  // The remembered start folders of the two choosers; empty at start.
  std::string gPath1;  // NOLINT(readability-identifier-naming)
  std::string gPath2;  // NOLINT(readability-identifier-naming)
  ui::PumpThrottle pump_throttle_;
  Synchronizer sync_;
};

}  // namespace korvane
