// A package's 8-bit texts (entry names, the caption, the manifest's values) between the code page
// they are stored in and UTF-8, the text of both programs inside. Each text is decoded once,
// where it is read, and nothing downstream guesses at its code page again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "format/code_page.h"

namespace host {

// Decodes stored text to UTF-8. Every text decodes: a byte sequence that is not UTF-8 becomes
// U+FFFD, a byte Windows-1252 leaves undefined the control character Windows makes of it. Text of the
// letters, digits and signs of ASCII reads the same in every code page and is copied as it is.
// The system's ANSI code page is that of Windows where the program runs; POSIX has none, and
// reads it as Windows-1252, the code page of packages made for a Western Windows.
std::string DecodeStoredText(const char* bytes, size_t count, format::CodePage code_page);
inline std::string DecodeStoredText(const std::string& bytes, format::CodePage code_page) {
  return DecodeStoredText(bytes.data(), bytes.size(), code_page);
}

// Encodes UTF-8 text for storing in `code_page`; none when the code page cannot spell a
// character of it (or `utf8` is not UTF-8).
std::optional<std::string> EncodeStoredText(const std::string& utf8, format::CodePage code_page);

}  // namespace host
