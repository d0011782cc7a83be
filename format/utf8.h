// UTF-8, one code point at a time: the text of both programs inside, decoded where it meets
// another code page or UTF-16, and where names are compared as Windows compares them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace format {

// Decodes one UTF-8 sequence at `pos`, advancing it. None for a malformed, overlong or surrogate
// sequence.
std::optional<char32_t> DecodeUtf8(const std::string& text, size_t& pos);

// Appends `code_point` (at most U+10FFFF, no surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t code_point);

// `text` where it is UTF-8; each byte of what is not (a stray or cut sequence, an overlong or
// surrogate one) becomes U+FFFD.
std::string RepairedUtf8(const std::string& text);

// The characters (code points) of UTF-8 text; the bytes of what is not text count one each.
size_t CharacterCount(const std::string& text);

// The length of `text` without an unfinished sequence at its end (a lead byte short of the
// continuation bytes it announces), which may yet be completed by text that follows.
size_t CompleteUtf8Length(const std::string& text);

}  // namespace format
