// Encoding is setup-pack's alone; the installer only decodes, and links only stored_text.cpp.
#include "format/utf8.h"
#include "host/stored_text.h"
#include "host/system_ansi.h"
#include "host/windows1252.h"

namespace host {
namespace {

bool IsAscii(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsUtf8(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (!format::DecodeUtf8(text, pos)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> EncodeStoredText(const std::string& utf8, format::CodePage code_page) {
  if (IsAscii(utf8)) return utf8;
  if (!IsUtf8(utf8)) return std::nullopt;
  switch (code_page) {
    case format::CodePage::kUtf8:
      return utf8;
    case format::CodePage::kWindows1252:
      return Utf8ToWindows1252(utf8);
    case format::CodePage::kSystemAnsi:
      return Utf8ToSystemAnsi(utf8);
  }
  return std::nullopt;
}

}  // namespace host
