// Texts joined at compile time from the constants they name (a folder name, a limit), so that a
// message spells a rule's value only where the rule defines it and costs the program no code to
// put the text together.
#pragma once

#include <cstddef>

namespace format {

// A NUL-terminated text of N - 1 characters, made while compiling. GCC places a variable of 32
// bytes or more on a 32-byte boundary unless it is declared alignas(1), as a string literal
// never is: a message text in the installer is declared so, which keeps the image as small.
template <size_t N>
struct ConstantText {
  char text[N];
};

// `value` in decimal.
template <size_t Value>
constexpr auto DecimalText() {
  constexpr size_t digits = [] {
    size_t count = 1;
    for (size_t rest = Value; rest >= 10; rest /= 10) ++count;
    return count;
  }();
  ConstantText<digits + 1> decimal{};
  size_t rest = Value;
  for (size_t i = digits; i-- > 0; rest /= 10) decimal.text[i] = static_cast<char>('0' + rest % 10);
  return decimal;
}

// The texts one after the other (each a NUL-terminated array: a literal or a ConstantText's text).
template <size_t... Sizes>
constexpr auto JoinedText(const char (&... parts)[Sizes]) {
  ConstantText<(Sizes + ... + 1) - sizeof...(Sizes)> joined{};
  size_t at = 0;
  const auto append = [&](const char* part, size_t size) {
    for (size_t i = 0; i + 1 < size; ++i) joined.text[at++] = part[i];
  };
  (append(parts, Sizes), ...);
  return joined;
}

}  // namespace format
