// Names between UTF-8 and Windows-1252: what the code page spells goes there and back, the rest
// is refused.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/windows1252.h"

namespace host {
namespace {

// Every accepted case must also convert back to the exact input. The undefined byte 0x81 stands
// for U+0081 both ways. U+0080 is refused because 0x80 spells the euro sign in this code page.
// Invalid UTF-8 is refused, like characters the code page lacks.
TEST(Windows1252Test, ConvertsWhatItCanSpellAndRefusesTheRest) {
  struct Case {
    const char* name;
    std::string utf8;
    std::optional<std::string> ansi;
  };
  const std::vector<Case> cases = {
      {"ASCII", "Setup.exe", std::string("Setup.exe")},
      {"Latin-1 letter", "caf\xC3\xA9", std::string("caf\xE9")},
      {"euro sign from the 0x80 block", "\xE2\x82\xAC", std::string("\x80")},
      {"ellipsis", "\xE2\x80\xA6", std::string("\x85")},
      {"Y with diaeresis, last of the block", "\xC5\xB8", std::string("\x9F")},
      {"undefined byte kept as its C1 control", "\xC2\x81", std::string("\x81")},
      {"C1 control that the code page does not hold", "\xC2\x80", std::nullopt},
      {"CJK", "\xE6\x97\xA5", std::nullopt},
      {"four-byte sequence", "\xF0\x9F\x98\x80", std::nullopt},
      {"cut sequence", "\xC3", std::nullopt},
      {"overlong slash", "\xC0\xAF", std::nullopt},
      {"surrogate", "\xED\xA0\x80", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::Utf8ToWindows1252(c.utf8), c.ansi);
    // The way back is checked only for names that were accepted, since refused ones have no bytes
    // to convert.
    if (c.ansi) {
      EXPECT_EQ(host::Windows1252ToUtf8(*c.ansi), c.utf8);
    }
  }
}

}  // namespace
}  // namespace host
