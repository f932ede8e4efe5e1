// The form of a device's profile: what each line becomes, and which lines
// are refused with their number.
#include "cli/profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::cli {
namespace {

// Flattens what ParseProfile returns into strings such as "4 art=true", so that one vector
// comparison checks line number, key, value and order together. The tests below use it for
// accepted text, then call ParseProfile directly for refused text and ProfileFlag for the words a
// flag may hold.
std::vector<std::string> Settings(std::string_view text) {
  std::vector<std::string> lines;
  for (const ProfileSetting& s : ParseProfile(text)) {
    lines.push_back(std::to_string(s.line) + " " + s.key + "=" + s.value);
  }
  return lines;
}

TEST(ProfileTest, EachSettingWithItsLineCommentsHeaderAndLineEnds) {
  EXPECT_EQ(
      Settings("\xEF\xBB\xBF; a car stick\r\n[korvane-sync]\r\n\r\n  art = true \r\n"
               "# played from the stick\r\njobs=2\r\nformats =  all\n\tfat-names\t= yes"),
      (std::vector<std::string>{"4 art=true", "6 jobs=2", "7 formats=all", "8 fat-names=yes"}));
  EXPECT_TRUE(Settings("").empty());
  EXPECT_TRUE(Settings("; nothing but a comment\n").empty());
  // A value keeps what lies between its blanks, "=" and ";" included.
  EXPECT_EQ(Settings("log = a=b ; c\n"), std::vector<std::string>{"1 log=a=b ; c"});
}

TEST(ProfileTest, LinesNotOfTheFormAreRefusedWithTheirNumber) {
  struct Case {
    const char* text;
    std::size_t line;
    const char* what;
  };
  const Case cases[] = {
      {"art = true\nplaylists\n", 2, "line 2: no \"=\" in \"playlists\""},
      {"= true\n", 1, "line 1: no key before \"=\""},
      {"; x\nart =\n", 2, "line 2: no value for art (write \"= true\" for a flag)"},
      {"art = true\nart = false\n", 2, "line 2: art is set twice"},
      {"[device]\nart = true\n", 1, "line 1: the only section is [korvane-sync], not [device]"},
      {"art = true\n[korvane-sync]\n", 2, "line 2: [korvane-sync] comes before the settings"},
      {"art = \xFF\n", 1, "line 1: not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseProfile(c.text);
      // Reached only when nothing was thrown; without it, accepted text would pass unnoticed.
      ADD_FAILURE() << "taken";
    } catch (const ProfileError& e) {
      EXPECT_EQ(e.line(), c.line);
      EXPECT_STREQ(e.what(), c.what);
    }
  }
}

TEST(ProfileTest, FlagsTakeTheUsualWordsForOnAndOff) {
  for (const char* on : {"true", "TRUE", "yes", "On", "1"}) EXPECT_EQ(ProfileFlag(on), true) << on;
  for (const char* off : {"false", "No", "off", "0"}) EXPECT_EQ(ProfileFlag(off), false) << off;
  // nullopt keeps a bad word apart from a plain false, and "truely" shows that a matching start is
  // not enough.
  for (const char* bad : {"", "2", "truely", "ja"})
    EXPECT_EQ(ProfileFlag(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace korvane::cli
