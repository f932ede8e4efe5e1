// The audio of MP3 files apart from their tags: what shows that a file whose
// tags were rewritten still holds its audio whole.
#pragma once

#include <string>

namespace korvane {

// True when the MP3 files `a` and `b` hold the same MPEG audio, byte for
// byte and of the same length, whatever tags each carries (an ID3v2 tag
// before the audio, ID3v1 and APEv2 tags after it). False when either
// cannot be opened or read, holds no MPEG frame, or their audio differs in
// a byte or in length (a file cut short by a full disk). Never throws.
bool SameMpegAudio(const std::string& a, const std::string& b);

}  // namespace korvane
