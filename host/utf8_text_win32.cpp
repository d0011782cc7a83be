#include "host/utf8_text.h"

#include "host/win32.h"

#include <vector>

namespace host {

// Through UTF-16: Windows converts from the ANSI code page only to UTF-16. Without
// MB_ERR_INVALID_CHARS, a byte that is no character of the code page becomes the replacement
// character. A vector, not a wide string: the runtime's wide-string code would come with one.
std::string NativeToUtf8(const std::string& native) {
  if (native.empty()) return std::string();
  const int size = static_cast<int>(native.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, native.data(), size, nullptr, 0);
  if (units <= 0) return std::string();
  std::vector<wchar_t> wide(static_cast<size_t>(units));
  MultiByteToWideChar(CP_ACP, 0, native.data(), size, wide.data(), units);
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string text(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, text.data(), bytes, nullptr, nullptr);
  return text;
}

}  // namespace host
