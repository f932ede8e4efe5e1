// Short WAV files for tests that run the real audio tools.
#pragma once

#include <string>

namespace korvane::testing {

// A RIFF/WAVE file of 16-bit PCM stereo at 44100 Hz holding a 440 Hz tone of
// `milliseconds` length.
std::string WavBytes(int milliseconds);

}  // namespace korvane::testing
