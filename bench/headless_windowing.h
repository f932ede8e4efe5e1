// A windowing layer with no screen, for timing the window's run: its
// controls keep what a toolkit's would (texts, rows, positions), events are
// never waiting, and every box is answered with Cancel.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/windowing.h"

namespace korvane::bench {

class HeadlessWindowing final : public ui::Windowing {
 public:
  HeadlessWindowing();
  ~HeadlessWindowing() override;

  ui::Window& CreateMainWindow(const ui::WindowSpec& spec) override;
  int Run() override { return 0; }
  void Pump() override { ++pumps; }
  void RequestQuit() override {}
  void Halt() override {}
  int ShowBox(const std::string& caption, const std::string& text, ui::BoxIcon icon,
              ui::BoxButtons buttons) override;
  std::optional<std::string> ChooseFolder(const std::string& prompt,
                                          const std::string& start) override;

  long pumps = 0;  // that reached the event loop
  long boxes = 0;

 private:
  class HeadlessWindow;
  std::unique_ptr<HeadlessWindow> window_;
};

}  // namespace korvane::bench
