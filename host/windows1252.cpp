#include "host/windows1252.h"

#include <cstdint>

#include "format/utf8.h"

namespace host {

std::string Windows1252ToUtf8(const std::string& ansi) {
  std::string utf8;
  utf8.reserve(ansi.size());
  for (const char c : ansi) {
    const uint8_t byte = static_cast<uint8_t>(c);
    format::AppendUtf8(
        utf8, byte >= 0x80 && byte < 0xA0 ? kWindows1252HighBlock[byte - 0x80] : char32_t{byte});
  }
  return utf8;
}

}  // namespace host
