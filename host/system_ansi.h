// The ANSI code page of the system, for a package that stores its texts in it. One
// implementation per platform: Windows converts with the code page in force (CP_ACP); POSIX has
// no ANSI code page and reads it as Windows-1252.
#pragma once

#include <optional>
#include <string>

namespace host {

// Bytes the code page leaves undefined become U+FFFD.
std::string SystemAnsiToUtf8(const std::string& ansi);
// None when the code page cannot spell a character of `utf8`.
std::optional<std::string> Utf8ToSystemAnsi(const std::string& utf8);

}  // namespace host
