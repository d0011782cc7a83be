// A package's names and caption as the tool handles them: text (UTF-8) inside, decoded from the
// package's code page where they are read and encoded into it where they are written; and as
// messages show them.
#pragma once

#include <optional>
#include <string>

#include "format/code_page.h"
#include "host/stored_text.h"

namespace setup_pack {

// A name (text) as it is shown in listings and messages: control characters as cat -v shows them
// (^I for a tab, ^@ for a NUL, ^? for DEL), so that no name can break a listing's lines or cut a
// message short.
std::string NameForMessage(const std::string& text);

// What --code-page and verify call a code page: "ansi (the system's ANSI code page)",
// "1252 (Windows-1252)", "utf-8 (UTF-8)".
std::string CodePageDescription(format::CodePage code_page);

}  // namespace setup_pack
