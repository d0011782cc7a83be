// Text in the platform's spelling (UTF-8 on POSIX, the ANSI code page on Windows) as UTF-8, the
// spelling of the installer's log. A file of its own, so that the installer links only this.
#pragma once

#include <string>

namespace host {

// Bytes that are no text in the platform's spelling (POSIX: not valid UTF-8; Windows: not valid
// in a multi-byte code page) become a replacement character.
std::string NativeToUtf8(const std::string& native);

}  // namespace host
