#include "host/utf8_text.h"

#include <optional>

#include "host/utf8.h"

namespace host {

std::string NativeToUtf8(const std::string& native) {
  constexpr char32_t kReplacementCharacter = 0xFFFD;
  std::string text;
  size_t pos = 0;
  while (pos < native.size()) {
    const size_t start = pos;
    if (DecodeUtf8(native, pos)) {
      text.append(native, start, pos - start);
    } else {
      AppendUtf8(text, kReplacementCharacter);
      pos = start + 1;
    }
  }
  return text;
}

}  // namespace host
