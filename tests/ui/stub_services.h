// The services a window test hands to the main window besides the file
// system: a converter that no test track should reach, and a shell that
// records what it was asked to open.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/track_converter.h"
#include "platform/shell.h"

namespace korvane::testing {

class UnusedConverter : public TrackConverter {
 public:
  ConversionOutcome Convert(const PlannedConversion& c, RunDisplay& /*display*/) override {
    ADD_FAILURE() << "no track needs converting here: " << c.input_file;
    return ConversionOutcome::kFailed;
  }
  void DiscardLeftovers() override {}
};

class RecordingShell : public Shell {
 public:
  void OpenDocument(const std::string& path) override { opened.push_back(path); }
  std::vector<std::string> opened;
};

}  // namespace korvane::testing
