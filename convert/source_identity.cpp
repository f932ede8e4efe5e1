// The text form of a source's identity, written and read exactly.
#include "convert/source_identity.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace korvane {
namespace {

// Turns a source's identity into one line of text and back, in one of two forms told apart by
// their prefix: an audio MD5 as lower-case hex, or a file's size with its modification time in UTC
// to the nanosecond. IdentityText picks the form by what the variant holds, and ParseIdentity by
// the prefix. The reader takes fixed widths, lower-case hex and sizes without leading zeros, so a
// text that strays from the writer's form gives nullopt instead of a near match. The two sides
// share these prefixes and the field order of the time, so a change to one needs the same change
// in the other.
constexpr std::string_view kMd5Prefix = "md5:";
constexpr std::string_view kSizePrefix = "size:";
constexpr std::string_view kTimePrefix = " mtime:";

// `value` in decimal, at least `width` digits.
std::string Digits(std::int64_t value, int width) {
  std::string text = std::to_string(value);
  if (text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  }
  return text;
}

// Rounds down to the day, not towards zero, so that the time of day is never negative: one
// nanosecond before 1970 gives 1969-12-31T23:59:59.999999999Z.
std::string TimeText(FileTime time) {
  using namespace std::chrono;
  const sys_days day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss<nanoseconds> clock(time - day);
  return Digits(static_cast<int>(date.year()), 4) + "-" +
         Digits(static_cast<unsigned>(date.month()), 2) + "-" +
         Digits(static_cast<unsigned>(date.day()), 2) + "T" + Digits(clock.hours().count(), 2) +
         ":" + Digits(clock.minutes().count(), 2) + ":" + Digits(clock.seconds().count(), 2) + "." +
         Digits(clock.subseconds().count(), 9) + "Z";
}

// Reads a text of fixed form from its start: digits of a given number,
// characters of a given kind. A mismatch makes it fail for good.
class Cursor {
 public:
  // Keeps only a view, so the text must outlive the cursor.
  explicit Cursor(std::string_view text) : text_(text) {}

  // Exactly `width` decimal digits as a number; 0 on a mismatch.
  std::int64_t Digits(std::size_t width) {
    // The length is checked before any character is read, so a text cut short fails here and is
    // not read past its end.
    if (!ok_ || text_.size() < pos_ + width) return Fail();
    std::int64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return Fail();
      value = value * 10 + (c - '0');
    }
    pos_ += width;
    return value;
  }

  void Expect(char c) {
    if (!ok_ || pos_ >= text_.size() || text_[pos_] != c) {
      Fail();
    } else {
      ++pos_;
    }
  }

  // Whether everything so far matched and the text ends here.
  bool Done() const { return ok_ && pos_ == text_.size(); }

 private:
  // The flag is never set back, so later reads fail too and return 0. That lets ParseTime read
  // every field in a row and ask Done only once.
  std::int64_t Fail() {
    ok_ = false;
    return 0;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

std::optional<FileTime> ParseTime(std::string_view text) {
  using namespace std::chrono;
  Cursor c(text);
  const std::int64_t y = c.Digits(4);
  c.Expect('-');
  const std::int64_t mo = c.Digits(2);
  c.Expect('-');
  const std::int64_t d = c.Digits(2);
  c.Expect('T');
  const std::int64_t h = c.Digits(2);
  c.Expect(':');
  const std::int64_t mi = c.Digits(2);
  c.Expect(':');
  const std::int64_t s = c.Digits(2);
  c.Expect('.');
  const std::int64_t ns = c.Digits(9);
  c.Expect('Z');
  if (!c.Done()) return std::nullopt;
  const year_month_day date{year(static_cast<int>(y)), month(static_cast<unsigned>(mo)),
                            day(static_cast<unsigned>(d))};
  // Fields hold digits only, so none can be negative and upper bounds are enough. ok() refuses a
  // month 13 or a 30 February, which must not reach the conversion to days below.
  if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  // In whole seconds first: a time outside what FileTime holds (before 1677
  // or after 2262) was never written.
  const std::int64_t whole =
      std::int64_t{sys_days(date).time_since_epoch().count()} * 86400 + h * 3600 + mi * 60 + s;
  // 9223372036 seconds. Staying below it keeps the multiplication by a billion, with up to
  // 999999999 nanoseconds added, within 64 bits.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000;
  if (whole >= kLimit || whole < -kLimit) return std::nullopt;
  return FileTime(nanoseconds(whole * 1'000'000'000 + ns));
}

std::optional<AudioMd5> ParseMd5(std::string_view hex) {
  AudioMd5 md5{};
  // Two hex digits for each byte; the exact length keeps the indexes in the loop within the text.
  if (hex.size() != 2 * md5.size()) return std::nullopt;
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;  // upper case is no text of ours
  };
  for (std::size_t i = 0; i < md5.size(); ++i) {
    const int high = nibble(hex[2 * i]);
    const int low = nibble(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // High digit first, as IdentityText writes it: "af" gives 10 * 16 + 15 = 175.
    md5[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return md5;
}

}  // namespace

std::string IdentityText(const SourceIdentity& identity) {
  if (const auto* md5 = std::get_if<AudioMd5>(&identity)) {
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string text(kMd5Prefix);
    for (const std::uint8_t byte : *md5) {
      text += kHex[byte >> 4];
      text += kHex[byte & 0xFU];
    }
    return text;
  }
  const FileStat& file = std::get<FileStat>(identity);
  return std::string(kSizePrefix) + std::to_string(file.size) + std::string(kTimePrefix) +
         TimeText(file.modified);
}

std::optional<SourceIdentity> ParseIdentity(std::string_view text) {
  if (text.starts_with(kMd5Prefix)) {
    const std::optional<AudioMd5> md5 = ParseMd5(text.substr(kMd5Prefix.size()));
    if (!md5) return std::nullopt;
    return SourceIdentity(*md5);
  }
  if (!text.starts_with(kSizePrefix)) return std::nullopt;
  // The prefix starts with a blank, which "size:" lacks, so a match lies at or after the end of
  // "size:" and the length taken below cannot wrap around.
  const std::size_t blank = text.find(kTimePrefix);
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view size_text = text.substr(kSizePrefix.size(), blank - kSizePrefix.size());
  // Plain decimal, no sign, no leading zero, within 64 bits.
  if (size_text.empty() || size_text.size() > 20 || (size_text.size() > 1 && size_text[0] == '0')) {
    return std::nullopt;
  }
  std::uint64_t size = 0;
  for (const char c : size_text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently: after
    // 1844674407370955161 a last digit 5 still fits, a 6 is refused.
    if (size > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    size = size * 10 + digit;
  }
  const std::optional<FileTime> modified = ParseTime(text.substr(blank + kTimePrefix.size()));
  if (!modified) return std::nullopt;
  return SourceIdentity(FileStat{size, *modified});
}

}  // namespace korvane
