// Text between the platform's spelling (arguments and file names: UTF-8 on POSIX, the ANSI code
// page on Windows) and UTF-16, the text of a program's resources (its version information).
#pragma once

#include <optional>
#include <string>

namespace host {

// None when `native` is not text in the platform's spelling (POSIX: not valid UTF-8).
std::optional<std::u16string> NativeToUtf16(const std::string& native);

// What the platform cannot spell (Windows: a character outside the ANSI code page; an unpaired
// surrogate) becomes '?'.
std::string Utf16ToNative(const std::u16string& text);

}  // namespace host
