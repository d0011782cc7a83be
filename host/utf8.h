// UTF-8, one code point at a time: the spelling of text on POSIX (file names, arguments), decoded
// where it meets Windows-1252 or UTF-16 text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace host {

// Decodes one UTF-8 sequence at `pos`, advancing it. None for a malformed, overlong or surrogate
// sequence.
std::optional<char32_t> DecodeUtf8(const std::string& text, size_t& pos);

// Appends `code_point` (at most U+10FFFF, no surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace host
