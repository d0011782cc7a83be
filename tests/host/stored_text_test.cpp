// A package's texts between their stored code page and UTF-8, and UTF-8 text cut where a write
// ends in the middle of a character.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "format/utf8.h"
#include "host/stored_text.h"

namespace host {
namespace {

using format::CodePage;

// DecodeStoredText gives UTF-8. In Windows-1252, each stored byte becomes one character, including
// bytes the code page leaves undefined. In UTF-8, valid input passes through unchanged, and
// invalid bytes become the replacement character EF BF BD.
TEST(StoredTextTest, DecodesWithTheStoredCodePage) {
  struct Case {
    const char* name;
    std::string stored;
    CodePage code_page;
    std::string expected;
  };
  // The invalid UTF-8 cases count replacement characters. A cut two-byte sequence gives one, the
  // overlong slash gives two (one per byte), and the three-byte surrogate gives three.
  const Case cases[] = {
      {"ASCII reads alike in UTF-8", "Lib\\a.pas", CodePage::kUtf8, "Lib\\a.pas"},
      {"ASCII reads alike in 1252", "Lib\\a.pas", CodePage::kWindows1252, "Lib\\a.pas"},
      {"1252 letters", "Caf\xE9 Lib\\R\xE9sum\xE9.pas", CodePage::kWindows1252,
       "Caf\xC3\xA9 Lib\\R\xC3\xA9sum\xC3\xA9.pas"},
      {"1252's own signs above 0x7F", "\x80\x99", CodePage::kWindows1252,
       "\xE2\x82\xAC\xE2\x84\xA2"},
      {"a byte 1252 leaves undefined", "\x81", CodePage::kWindows1252, "\xC2\x81"},
      {"UTF-8 Greek, Cyrillic and Japanese", "\xCE\xB1\xD0\x96\xE6\x97\xA5", CodePage::kUtf8,
       "\xCE\xB1\xD0\x96\xE6\x97\xA5"},
      {"the same bytes in 1252 are other letters", "\xCE\xB1", CodePage::kWindows1252,
       "\xC3\x8E\xC2\xB1"},
      {"a cut UTF-8 sequence", "a\xC3", CodePage::kUtf8, "a\xEF\xBF\xBD"},
      {"a stray continuation byte", "\x80(", CodePage::kUtf8, "\xEF\xBF\xBD("},
      {"an overlong slash", "\xC0\xAF", CodePage::kUtf8, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a surrogate", "\xED\xA0\x80", CodePage::kUtf8,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeStoredText(c.stored, c.code_page), c.expected);
  }
}

// EncodeStoredText gives nullopt when the code page cannot spell a character, and also for input
// that is not valid UTF-8, whichever code page is asked for.
TEST(StoredTextTest, EncodesOnlyWhatTheCodePageSpells) {
  struct Case {
    const char* name;
    std::string utf8;
    CodePage code_page;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"1252 letters", "Caf\xC3\xA9", CodePage::kWindows1252, std::string("Caf\xE9")},
      {"the euro sign", "\xE2\x82\xAC", CodePage::kWindows1252, std::string("\x80")},
      {"Greek is not 1252", "\xCE\xB1", CodePage::kWindows1252, std::nullopt},
      {"UTF-8 stores any letter", "\xCE\xB1\xE6\x97\xA5", CodePage::kUtf8,
       std::string("\xCE\xB1\xE6\x97\xA5")},
      {"text that is not UTF-8 is stored nowhere", "\xE9", CodePage::kUtf8, std::nullopt},
      {"nor in 1252", "caf\xE9", CodePage::kWindows1252, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeStoredText(c.utf8, c.code_page), c.expected);
  }
}

// For bytes 1 through 255, decoding and then encoding gives the byte back. This includes the
// undefined ones, so decode turns them into characters that encode accepts. Byte 0 is not covered.
TEST(StoredTextTest, EveryWindows1252ByteGoesThereAndBack) {
  for (int byte = 1; byte < 256; ++byte) {
    const std::string stored(1, static_cast<char>(byte));
    SCOPED_TRACE(byte);
    EXPECT_EQ(EncodeStoredText(DecodeStoredText(stored, CodePage::kWindows1252),
                               CodePage::kWindows1252),
              std::optional<std::string>(stored));
  }
}

// CompleteUtf8Length drops only a trailing lead byte whose sequence is unfinished. In
// "x\xF0\x9F\x98", F0 needs four bytes but has three, so the result is 1. A stray continuation
// byte starts no character and is counted in.
TEST(CompleteUtf8LengthTest, LeavesOutOnlyAnUnfinishedLastCharacter) {
  struct Case {
    std::string text;
    size_t expected;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\xC3", 1},
      {"a\xC3\xA9", 3},
      {"\xE6\x97", 0},
      {"\xE6\x97\xA5", 3},
      {"x\xF0\x9F\x98", 1},
      {"\xF0\x9F\x98\x80", 4},
      {"x\x80", 2},  // no character to wait for: not text, shown as it is
  };
  for (const Case& c : cases) {
    // PrintToString puts the bytes into the trace escaped, since the texts are not all printable.
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(format::CompleteUtf8Length(c.text), c.expected);
  }
}

}  // namespace
}  // namespace host
