// The code page of a package's 8-bit texts (entry names, the caption, the manifest's values),
// kept in the installer's settings record. A package made elsewhere carries no code page and
// means the ANSI code page of the system it was made for: on such a system its names come out
// exactly as they always have.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace format {

enum class CodePage : uint32_t {
  kSystemAnsi = 0,     // the ANSI code page of the system the installer runs on
  kWindows1252 = 1252,
  kUtf8 = 65001,
};

// The stored value as a code page; none for a value no installer knows.
inline std::optional<CodePage> CodePageOf(uint32_t stored) {
  switch (stored) {
    case 0:
      return CodePage::kSystemAnsi;
    case 1252:
      return CodePage::kWindows1252;
    case 65001:
      return CodePage::kUtf8;
    default:
      return std::nullopt;
  }
}

// As setup-pack's --code-page names it: "ansi", "1252", "utf-8".
inline std::string CodePageName(CodePage code_page) {
  switch (code_page) {
    case CodePage::kSystemAnsi:
      return "ansi";
    case CodePage::kWindows1252:
      return "1252";
    case CodePage::kUtf8:
      return "utf-8";
  }
  return "ansi";
}

}  // namespace format
