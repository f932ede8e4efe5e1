// A WAV file made byte by byte (test code only).
#include "tests/support/wav_file.h"

#include <cmath>
#include <cstdint>

namespace korvane::testing {
namespace {

// Shifts the low byte out first, so the order is little-endian on any host: 44100 (0xAC44) becomes
// 44 AC 00 00.
void Put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

std::string WavBytes(int milliseconds) {
  constexpr std::uint32_t kRate = 44100;
  constexpr std::uint16_t kChannels = 2;
  constexpr std::uint16_t kBits = 16;
  // Multiplies before dividing to keep part seconds: 1500 ms gives 66150 frames. The 32-bit
  // product holds up to 97391 ms.
  const std::uint32_t frames = kRate * static_cast<std::uint32_t>(milliseconds) / 1000;
  const std::uint32_t data_size = frames * kChannels * (kBits / 8);

  std::string out = "RIFF";
  // Counts what follows this field: "WAVE" (4), the fmt chunk (8 + 16), the data header (8) and
  // the samples.
  Put32(out, 36 + data_size);
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, kChannels);
  Put32(out, kRate);
  Put32(out, kRate * kChannels * (kBits / 8));
  Put16(out, kChannels * (kBits / 8));
  Put16(out, kBits);
  out += "data";
  Put32(out, data_size);
  constexpr double kTwoPi = 6.283185307179586;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double s = std::sin(kTwoPi * 440.0 * i / kRate) * 0.5 * 32767.0;
    // Goes through int16_t because converting a negative double straight to an unsigned type is
    // undefined; -1 becomes 0xFFFF.
    const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
    for (int c = 0; c < kChannels; ++c) Put16(out, sample);
  }
  return out;
}

}  // namespace korvane::testing
