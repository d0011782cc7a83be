#include "format/constant_text.h"

#include <gtest/gtest.h>

#include <string>

namespace format {
namespace {

// Made while compiling: a text that could only be put together at run time would not compile here.
constexpr auto kZero = DecimalText<0>();
constexpr auto kNine = DecimalText<9>();
constexpr auto kTen = DecimalText<10>();
constexpr auto kLimit = DecimalText<255>();
constexpr auto kLarge = DecimalText<4'294'967'295>();
constexpr auto kJoined = JoinedText("longer than ", kLimit.text, " characters");
constexpr auto kOnePart = JoinedText("alone");
constexpr auto kEmptyParts = JoinedText("", "x", "");

TEST(ConstantText, SpellsTheValueOrTheJoinedParts) {
  struct Case {
    const char* name;
    const char* text;
    size_t array_size;
    std::string expected;
  };
  const Case cases[] = {
      {"zero", kZero.text, sizeof kZero.text, "0"},
      {"one digit", kNine.text, sizeof kNine.text, "9"},
      {"two digits", kTen.text, sizeof kTen.text, "10"},
      {"three digits", kLimit.text, sizeof kLimit.text, "255"},
      {"ten digits", kLarge.text, sizeof kLarge.text, "4294967295"},
      {"literal, decimal, literal", kJoined.text, sizeof kJoined.text,
       "longer than 255 characters"},
      {"one part", kOnePart.text, sizeof kOnePart.text, "alone"},
      {"empty parts", kEmptyParts.text, sizeof kEmptyParts.text, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(c.text), c.expected);
    // Exactly the characters and the terminating NUL: nothing left over after it.
    EXPECT_EQ(c.array_size, c.expected.size() + 1);
    EXPECT_EQ(c.text[c.array_size - 1], '\0');
  }
}

}  // namespace
}  // namespace format
