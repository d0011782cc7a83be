#include "host/windows1252.h"

#include <cstdint>

#include "host/utf8.h"

namespace host {
namespace {

// Code points of the bytes 0x80 to 0x9F; the undefined ones map to the C1 control of the same
// value.
constexpr char32_t kHighBlock[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

std::optional<uint8_t> EncodeCodePoint(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) {
    return static_cast<uint8_t>(code_point);
  }
  for (uint8_t i = 0; i < 32; ++i) {
    if (kHighBlock[i] == code_point) return static_cast<uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Utf8ToWindows1252(const std::string& utf8) {
  std::string ansi;
  ansi.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const std::optional<char32_t> code_point = DecodeUtf8(utf8, pos);
    if (!code_point) return std::nullopt;
    const std::optional<uint8_t> byte = EncodeCodePoint(*code_point);
    if (!byte) return std::nullopt;
    ansi += static_cast<char>(*byte);
  }
  return ansi;
}

std::string Windows1252ToUtf8(const std::string& ansi) {
  std::string utf8;
  utf8.reserve(ansi.size());
  for (const char c : ansi) {
    const uint8_t byte = static_cast<uint8_t>(c);
    AppendUtf8(utf8, byte >= 0x80 && byte < 0xA0 ? kHighBlock[byte - 0x80] : char32_t{byte});
  }
  return utf8;
}

}  // namespace host
