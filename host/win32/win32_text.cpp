#include "host/win32/win32.h"

namespace host::win32 {

WideText Widen(const std::string& utf8) {
  const int size = static_cast<int>(utf8.size());
  const int units = size == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  WideText wide(static_cast<size_t>(units > 0 ? units : 0));
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), units);
  return wide;
}

std::string Narrow(const wchar_t* text, int length) {
  if (text == nullptr || length == 0) return std::string();
  if (length < 0) {
    // Counted here rather than by the C runtime's wcslen, which the installer need not import.
    length = 0;
    while (text[length] != L'\0') ++length;
  }
  if (length == 0) return std::string();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

}  // namespace host::win32
