// DOS date-times: packed from a civil time, clamped to the years they can hold, and formatted.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "format/dos_time.h"

namespace format {
namespace {

// Each row checks both directions: the civil time packs to the expected word, and that word
// formats back to the text.
TEST(DosTimeTest, PacksClampsAndFormats) {
  struct Case {
    const char* name;
    format::CivilTime time;
    uint32_t dos;
    const char* text;
  };
  // Seconds are kept in two-second steps, so 45 returns as 44; years before 1980 pack as its first
  // moment and years after 2107 as 2107-12-31 23:59:58.
  const std::vector<Case> cases = {
      {"first moment", {1980, 1, 1, 0, 0, 0}, 0x00210000, "1980-01-01 00:00:00"},
      {"before 1980", {1979, 12, 31, 23, 59, 59}, 0x00210000, "1980-01-01 00:00:00"},
      {"1970", {1970, 1, 1, 0, 0, 0}, 0x00210000, "1980-01-01 00:00:00"},
      {"odd second rounds down", {2003, 9, 14, 8, 30, 45}, 0x2F2E43D6, "2003-09-14 08:30:44"},
      {"last moment", {2107, 12, 31, 23, 59, 58}, 0xFF9FBF7D, "2107-12-31 23:59:58"},
      {"after 2107", {2108, 1, 1, 0, 0, 0}, 0xFF9FBF7D, "2107-12-31 23:59:58"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format::DosDateTimeFromCivil(c.time), c.dos);
    EXPECT_EQ(format::FormatDosDateTime(c.dos), c.text);
  }
  // A zero word is formatted field by field, giving month and day 00, and is not clamped.
  EXPECT_EQ(format::FormatDosDateTime(0), "1980-00-00 00:00:00");
}

}  // namespace
}  // namespace format
