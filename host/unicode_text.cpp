#include "host/unicode_text.h"

#include "format/utf8.h"

namespace host {

std::optional<std::u16string> NativeToUtf16(const std::string& native) {
  std::u16string text;
  size_t pos = 0;
  while (pos < native.size()) {
    const std::optional<char32_t> code_point = format::DecodeUtf8(native, pos);
    if (!code_point) return std::nullopt;
    if (*code_point < 0x10000) {
      text.push_back(static_cast<char16_t>(*code_point));
    } else {
      const char32_t above = *code_point - 0x10000;
      text.push_back(static_cast<char16_t>(0xD800 + (above >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + (above & 0x3FF)));
    }
  }
  return text;
}

std::string Utf16ToNative(const std::u16string& text) {
  std::string native;
  for (size_t at = 0; at < text.size(); ++at) {
    const char32_t unit = text[at];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low_follows =
        at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF;
    if (high && low_follows) {
      format::AppendUtf8(native, 0x10000 + ((unit - 0xD800) << 10) + (text[++at] - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      native += '?';
    } else {
      format::AppendUtf8(native, unit);
    }
  }
  return native;
}

}  // namespace host
