#include "host/stored_text.h"

#include "format/utf8.h"
#include "host/system_ansi.h"
#include "host/windows1252.h"

namespace host {
namespace {

bool IsAscii(const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string DecodeStoredText(const char* bytes, size_t count, format::CodePage code_page) {
  if (IsAscii(bytes, count)) return std::string(bytes, count);
  const std::string stored(bytes, count);
  switch (code_page) {
    case format::CodePage::kUtf8:
      return format::RepairedUtf8(stored);
    case format::CodePage::kWindows1252:
      return Windows1252ToUtf8(stored);
    case format::CodePage::kSystemAnsi:
      return SystemAnsiToUtf8(stored);
  }
  return stored;
}

}  // namespace host
