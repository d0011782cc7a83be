// Encoding is setup-pack's alone; the installer only decodes, and links only windows1252.cpp.
#include <cstdint>

#include "format/utf8.h"
#include "host/windows1252.h"

namespace host {
namespace {

// Code points below 0x80 and from 0xA0 to 0xFF keep their value as the byte. Any other code point
// is looked up in kWindows1252HighBlock, whose 32 entries stand for bytes 0x80 to 0x9F, so a match
// at index 3 gives 0x83. A code point with no match gives nullopt.
std::optional<uint8_t> EncodeCodePoint(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) {
    return static_cast<uint8_t>(code_point);
  }
  for (uint8_t i = 0; i < 32; ++i) {
    if (kWindows1252HighBlock[i] == code_point) return static_cast<uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Utf8ToWindows1252(const std::string& utf8) {
  std::string ansi;
  ansi.reserve(utf8.size());
  size_t pos = 0;
  // The loop relies on DecodeUtf8 moving pos past each sequence it reads. One bad sequence or one
  // unmappable code point discards the whole result, and empty input gives an empty string.
  while (pos < utf8.size()) {
    const std::optional<char32_t> code_point = format::DecodeUtf8(utf8, pos);
    if (!code_point) return std::nullopt;
    const std::optional<uint8_t> byte = EncodeCodePoint(*code_point);
    if (!byte) return std::nullopt;
    ansi += static_cast<char>(*byte);
  }
  return ansi;
}

}  // namespace host
