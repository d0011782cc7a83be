// Text between the programs' own spelling (UTF-8, on every platform) and UTF-16, the text of a
// program's resources (its version information).
#pragma once

#include <optional>
#include <string>

namespace host {

// None when `native` is not valid UTF-8.
std::optional<std::u16string> NativeToUtf16(const std::string& native);

// An unpaired surrogate becomes '?'.
std::string Utf16ToNative(const std::u16string& text);

}  // namespace host
