// The main window's layout, rules and handlers.
#include "ui/main_form.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "engine/entry_list.h"
#include "engine/roots.h"
#include "platform/io_error.h"
#include "platform/path.h"
#include "platform/program_folder.h"
#include "settings/settings.h"
#include "ui/message_boxes.h"

namespace korvane {

// What loading the settings does to the window.
class TMainForm::SettingsLink : public SettingsHost {
 public:
  explicit SettingsLink(TMainForm& form) : form_(form) {}
  void SetInputRoot(const std::string& text) override { form_.Edit1->SetText(text); }
  void SetOutputRoot(const std::string& text) override { form_.Edit2->SetText(text); }
  bool ShowErrorMessage(const std::string& text) override {
    return ui::ShowErrorMessageBox(form_.windowing_, text) == ui::kAnswerOk;
  }
  void ShowMessage(const std::string& text) override {
    ui::ShowMessageBox(form_.windowing_, form_.title_, text);
  }
  void RequestQuit() override { form_.windowing_.RequestQuit(); }
  void Halt() override { form_.windowing_.Halt(); }

 private:
  TMainForm& form_;
};

// Keeps a second run, and a change of the roots the running one reads, from
// starting while a run pumps events: Start and both choosers are disabled
// for the run and given back on every way out of it.
class TMainForm::RunLock {
 public:
  explicit RunLock(TMainForm& form) : form_(form) {
    form_.StartBtn->SetEnabled(false);
    form_.SpeedButton1->SetEnabled(false);
    form_.SpeedButton2->SetEnabled(false);
  }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock() {
    form_.SpeedButton1->SetEnabled(true);
    form_.SpeedButton2->SetEnabled(true);
    form_.ApplyStartRule();
  }

 private:
  TMainForm& form_;
};

TMainForm::TMainForm(ui::Windowing& windowing, FileSystem& fs, TrackConverter& converter,
                     Shell& shell, const std::string& program_file, const ProgramPlaces& places,
                     ui::Clock clock)
    : windowing_(windowing),
      fs_(fs),
      program_folder_(ProgramFolderOf(program_file)),
      settings_folder_(places.settings),
      tools_folder_(places.tools),
      log_file_(places.log + Synchronizer::kLogName),
      title_(ui::ApplicationTitle(program_file)),
      window_(windowing_.CreateMainWindow(ui::WindowSpec{
          .name = "MainForm",
          .caption = kWindowCaption,
          .client_width = 528,
          .client_height = 636,
          .font_family = "Tahoma",
          .font_points = 8,
      })),
      pump_throttle_(std::move(clock)),
      sync_(RunServices{fs, *this, converter, shell, places.log}) {
  ui::Window& w = window_;
  Label1 = &w.AddLabel("Label1", {319, 615, 201, 13}, kLabel1Caption, true);
  Edit1 = &w.AddEditField("Edit1", {8, 27, 217, 21}, 0);
  Label2 = &w.AddLabel("Label2", {8, 8, 61, 13}, "Input folder:", true);
  Label3 = &w.AddLabel("Label3", {275, 8, 69, 13}, "Output folder:", true);
  Edit2 = &w.AddEditField("Edit2", {275, 27, 217, 21}, 1);
  SpeedButton1 = &w.AddToolButton("SpeedButton1", {231, 26, 23, 23}, "Choose input folder");
  SpeedButton2 = &w.AddToolButton("SpeedButton2", {498, 26, 23, 23}, "Choose output folder");
  ListBox1 = &w.AddListBox("ListBox1", {8, 73, 512, 240}, kRowHeight, 2);
  StartBtn = &w.AddPushButton("StartBtn", {445, 584, 75, 25}, "Start", 3);
  Label4 = &w.AddLabel("Label4", {88, 54, 25, 13}, "Files:", true);
  Label5 = &w.AddLabel("Label5", {8, 54, 54, 13}, "Input Files:", true);
  Label6 = &w.AddLabel("Label6", {8, 319, 62, 13}, "Output Files:", true);
  ListBox2 = &w.AddListBox("ListBox2", {8, 338, 512, 240}, kRowHeight, 4);
  Label7 = &w.AddLabel("Label7", {176, 54, 39, 13}, "Folders:", true);
  Label8 = &w.AddLabel("Label8", {275, 54, 28, 13}, "Total:", true);
  Label9 = &w.AddLabel("Label9", {176, 319, 39, 13}, "Folders:", true);
  Label10 = &w.AddLabel("Label10", {88, 319, 25, 13}, "Files:", true);
  Label11 = &w.AddLabel("Label11", {275, 319, 28, 13}, "Total:", true);
  Label12 = &w.AddLabel("Label12", {8, 584, 26, 13}, "Task:", true);
  LabelTask = &w.AddLabel("LabelTask", {40, 584, 16, 13}, "0/x", true);
  ProgressBar1 = &w.AddProgressBar("ProgressBar1", {8, 615, 305, 13});
  LabelDoing = &w.AddLabel("LabelDoing", {8, 598, 431, 13}, "", false);

  SpeedButton1->SetOnClick(Guarded(&TMainForm::SpeedButton1Click));
  SpeedButton2->SetOnClick(Guarded(&TMainForm::SpeedButton2Click));
  StartBtn->SetOnClick(Guarded(&TMainForm::StartBtnClick));
  w.SetOnClose(Guarded(&TMainForm::FormClose));
  ListBox1->SetOnDrawItem([this](ui::Canvas& canvas, std::size_t index, const ui::Rect& rect) {
    ListBox1DrawItem(canvas, index, rect);
  });
  ListBox2->SetOnDrawItem([this](ui::Canvas& canvas, std::size_t index, const ui::Rect& rect) {
    ListBox2DrawItem(canvas, index, rect);
  });

  Guarded (&TMainForm::FormCreate)();
}

ui::EventHandler TMainForm::Guarded(void (TMainForm::*handler)()) {
  return [this, handler] {
    ui::RunHandler(windowing_, title_, [this, handler] { (this->*handler)(); });
  };
}

void TMainForm::ApplyStartRule() {
  StartBtn->SetEnabled(!Edit1->Text().empty() && !Edit2->Text().empty());
}

void TMainForm::ApplyPathTooltipRule(ui::EditField& field) {
  const std::string text = field.Text();
  field.SetHint(text);
  field.SetShowHint(ui::Utf16Length(text) >= kPathTooltipLength);
}

void TMainForm::FormCreate() {
  SettingsLink link(*this);
  try {
    LoadState(fs_, settings_folder_, link);
  } catch (const IoError& e) {
    // Creation goes on with the fields as loading left them.
    ui::ShowErrorBox(windowing_, title_, e.what());
  }
  ApplyPathTooltipRule(*Edit1);
  ApplyPathTooltipRule(*Edit2);
  ApplyStartRule();
}

void TMainForm::FormClose() { SaveState(fs_, settings_folder_, Edit1->Text(), Edit2->Text()); }

void TMainForm::StartBtnClick() {
  // A click that reaches us while a run pumps (the button is disabled then,
  // but a click may be on its way) must leave the running one alone.
  if (sync_.running()) return;
  // Before anything is read: the run would delete the program or its tools.
  if (const std::string why = KeptFolderRefusal(fs_, Edit2->Text(), program_folder_, tools_folder_);
      !why.empty()) {
    ui::ShowErrorMessageBox(windowing_, why);
    return;
  }
  RunResult result;
  try {
    const RunLock lock(*this);
    result = sync_.Run(Edit1->Text(), Edit2->Text());
  } catch (const IoError& e) {
    // The run log is the one file a run opens that a writer can hold: a
    // second window of this program folder is running.
    if (e.code() != win_error::kSharingViolation) throw;
    ui::ShowErrorBox(windowing_, title_, "Another Korvane window is using " + log_file_);
    return;
  }
  if (result.outcome == RunOutcome::kRootsRejected || result.outcome == RunOutcome::kOutputLocked) {
    ui::ShowErrorMessageBox(windowing_, result.message);
  }
}

void TMainForm::SpeedButton1Click() { ChooseRoot(gPath1, kSelectInputPrompt, *Edit1, *ListBox1); }

void TMainForm::SpeedButton2Click() { ChooseRoot(gPath2, kSelectOutputPrompt, *Edit2, *ListBox2); }

void TMainForm::ChooseRoot(std::string& remembered, const std::string& prompt, ui::EditField& field,
                           ui::ListBox& view) {
  if (sync_.running()) return;  // the running one reads the roots at every use
  if (remembered.empty()) remembered = program_folder_;
  // A remembered folder that has gone since is forgotten before the chooser
  // opens, whether or not the user then chooses anything.
  if (!fs_.FolderIdentity(remembered)) remembered.clear();
  const std::optional<std::string> chosen = windowing_.ChooseFolder(prompt, remembered);
  if (!chosen) return;
  // The settings file keeps a root on one line: a line end in it would make
  // the rest of the path a line of its own ("InDir=..." setting the other
  // root at the next start). Nothing changes.
  if (chosen->find_first_of("\r\n") != std::string::npos) {
    ui::ShowErrorMessageBox(windowing_, kLineBreakRefused);
    return;
  }
  remembered = WithTrailingSeparator(*chosen);
  field.SetText(remembered);
  ApplyPathTooltipRule(field);
  ApplyStartRule();
  view.SetRows(ui::ListRows());
}

void TMainForm::ListBox1DrawItem(ui::Canvas& canvas, std::size_t index, const ui::Rect& rect) {
  DrawRow(*ListBox1, canvas, index, rect);
}

void TMainForm::ListBox2DrawItem(ui::Canvas& canvas, std::size_t index, const ui::Rect& rect) {
  DrawRow(*ListBox2, canvas, index, rect);
}

// A selected row looks like any other, and a folder row is told from a file
// row by its background alone.
void TMainForm::DrawRow(const ui::ListBox& box, ui::Canvas& canvas, std::size_t index,
                        const ui::Rect& rect) {
  const ui::ListRows& rows = box.Rows();
  if (index >= rows.size()) return;
  std::string_view text = rows.text(index);
  if (rows.is_folder(index)) {
    canvas.SetBrushColor(kFolderTint);
    // A folder row ends in the marker; only the folder's path is drawn.
    text.remove_suffix(std::min(text.size(), kFolderMarker.size()));
  } else {
    canvas.SetBrushColor(ui::kWhite);
  }
  canvas.FillRect(rect);
  canvas.SetFontColor(ui::kBlack);
  canvas.TextOut(rect.left, rect.top, text);
}

void TMainForm::SetStageCaption(const std::string& text) { LabelTask->SetText(text); }
void TMainForm::SetActivityCaption(const std::string& text) { LabelDoing->SetText(text); }
void TMainForm::SetProgressMax(int maximum) { ProgressBar1->SetMax(maximum); }
void TMainForm::SetProgressPosition(int position) { ProgressBar1->SetPosition(position); }

namespace {

// A run's rows as an entry view reads them: the run's list itself, shared.
class RunRows final : public ui::ListRows::Source {
 public:
  explicit RunRows(DisplayRows rows) : rows_(std::move(rows)) {}
  std::size_t size() const override { return rows_.size(); }
  std::string_view text(std::size_t k) const override { return rows_.text(k); }
  bool is_folder(std::size_t k) const override { return rows_.is_folder(k); }

 private:
  DisplayRows rows_;
};

}  // namespace

void TMainForm::ReplaceRows(Side side, const DisplayRows& rows) {
  ui::ListRows shown;
  if (rows.size() > 0) shown = ui::ListRows(std::make_shared<const RunRows>(rows));
  (side == Side::kInput ? ListBox1 : ListBox2)->SetRows(std::move(shown));
}

void TMainForm::SetCountCaptions(Side side, const std::string& total, const std::string& files,
                                 const std::string& folders) {
  if (side == Side::kInput) {
    Label8->SetText(total);
    Label4->SetText(files);
    Label7->SetText(folders);
  } else {
    Label11->SetText(total);
    Label10->SetText(files);
    Label9->SetText(folders);
  }
}

void TMainForm::SelectInputRow(std::size_t index) { ListBox1->SelectRow(index); }
void TMainForm::Pump() {
  if (pump_throttle_.Due()) PumpBeforeBlocking();
}

void TMainForm::PumpBeforeBlocking() {
  windowing_.Pump();
  pump_throttle_.Handled();
}

void TMainForm::ShowMessage(const std::string& text) {
  PumpBeforeBlocking();
  ui::ShowMessageBox(windowing_, title_, text);
}

bool TMainForm::Confirm(const std::string& text) {
  PumpBeforeBlocking();
  return ui::ShowConfirmationBox(windowing_, text) == ui::kAnswerOk;
}

}  // namespace korvane
