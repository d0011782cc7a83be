#include "tools/setup-pack/text/archive_text.h"

namespace setup_pack {

std::string NameForMessage(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20) {
      shown += '^';
      shown += static_cast<char>(code + 0x40);
    } else if (code == 0x7F) {
      shown += "^?";
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string CodePageDescription(format::CodePage code_page) {
  switch (code_page) {
    case format::CodePage::kSystemAnsi:
      return "ansi (the ANSI code page of the system the installer runs on)";
    case format::CodePage::kWindows1252:
      return "1252 (Windows-1252)";
    case format::CodePage::kUtf8:
      return "utf-8 (UTF-8)";
  }
  return "ansi";
}

}  // namespace setup_pack
