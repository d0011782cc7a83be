/*
 * UTF-8 is decoded, encoded, repaired and measured here, one code point or byte at a time.
 * DecodeUtf8 is the single validator: RepairedUtf8 copies each sequence it accepts byte for byte
 * and writes U+FFFD for each byte it refuses. CharacterCount and CompleteUtf8Length look only at
 * each byte's top bits and do not validate.
 */
#include "format/utf8.h"

#include <cstdint>

namespace format {

// Requires pos < text.size(), since the lead byte is read unchecked. On failure pos is left where
// it was. For example, "\xC3\xA9" gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, and pos advances by
// 2.
std::optional<char32_t> DecodeUtf8(const std::string& text, size_t& pos) {
  const auto byte_at = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte_at(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  size_t length = 0;
  char32_t code_point = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code_point = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code_point = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code_point = lead & 0x07;
    minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the text is refused before any continuation byte is read.
  if (pos + length > text.size()) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const uint8_t next = byte_at(pos + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // Catches overlong forms (for example, "\xC0\x80" decodes to 0, below 0x80) and leads 0xF5 to
  // 0xF7, which pass the bit test but exceed U+10FFFF.
  if (code_point < minimum || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return std::nullopt;
  }
  pos += length;
  return code_point;
}

// Nothing is checked: a surrogate would be written as three bytes. For example, U+20AC gives 0xE2
// 0x82 0xAC.
void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::string RepairedUtf8(const std::string& text) {
  constexpr char32_t kReplacementCharacter = 0xFFFD;
  std::string repaired;
  repaired.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    if (DecodeUtf8(text, pos)) {
      repaired.append(text, start, pos - start);
    } else {
      AppendUtf8(repaired, kReplacementCharacter);
      // Resynchronises one byte later, so "\xE2\x82" cut at the end gives two U+FFFD: the cut
      // lead, then the stray continuation byte.
      pos = start + 1;
    }
  }
  return repaired;
}

size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  for (const char c : text) {
    // Counts each byte that is not of the form 10xxxxxx, so "é" (two bytes) counts one.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

size_t CompleteUtf8Length(const std::string& text) {
  // Only the last three bytes can belong to an unfinished sequence of at most four.
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<uint8_t>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t needed = 1;
    if ((byte & 0xE0) == 0xC0) needed = 2;
    else if ((byte & 0xF0) == 0xE0) needed = 3;
    else if ((byte & 0xF8) == 0xF0) needed = 4;
    // For example, "ab\xE2\x82": at back = 2 the lead 0xE2 needs 3 bytes, more than the 2 present,
    // so the result is 4 - 2 = 2.
    return needed > back ? text.size() - back : text.size();
  }
  // Three continuation bytes with no lead in reach also end up here as the full length.
  return text.size();
}

}  // namespace format
