#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "format/package_check.h"

namespace format {
namespace {

uint32_t CrcOf(const std::string& text, uint32_t crc = 0) {
  return Crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size(), crc);
}

// Published values of CRC-32/ISO-HDLC (the CRC of zip, PNG and Ethernet), so that the function is
// held to the standard and not only to itself.
TEST(Crc32Test, GivesTheStandardCheckValues) {
  struct Case {
    const char* name;
    std::string data;
    uint32_t crc;
  };
  const Case cases[] = {
      {"nothing", "", 0x00000000},
      {"one letter", "a", 0xE8B7BE43},
      {"one NUL byte", std::string(1, '\0'), 0xD202EF8D},
      {"the catalogue's check string", "123456789", 0xCBF43926},
      {"a sentence", "The quick brown fox jumps over the lazy dog", 0x414FA339},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CrcOf(c.data), c.crc);
  }
}

// Continued from the CRC of the bytes before, at every split, it gives the CRC of the whole.
TEST(Crc32Test, ContinuedAtAnySplitGivesTheWholesCheckValue) {
  const std::string check = "123456789";
  for (size_t split = 0; split <= check.size(); ++split) {
    SCOPED_TRACE(split);
    EXPECT_EQ(CrcOf(check.substr(split), CrcOf(check.substr(0, split))), 0xCBF43926u);
  }
}

}  // namespace
}  // namespace format
