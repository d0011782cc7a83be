#include "host/unicode_text.h"

#include "host/win32.h"

namespace host {

std::optional<std::u16string> NativeToUtf16(const std::string& native) {
  if (native.empty()) return std::u16string();
  const int size = static_cast<int>(native.size());
  const int units =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, native.data(), size, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::u16string text(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, native.data(), size,
                      reinterpret_cast<wchar_t*>(text.data()), units);
  return text;
}

std::string Utf16ToNative(const std::u16string& text) {
  if (text.empty()) return std::string();
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  // A default character is refused where the ANSI code page is UTF-8 (which spells everything).
  const char* replacement = "?";
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide, size, nullptr, 0, replacement, nullptr);
  if (bytes <= 0) {
    replacement = nullptr;
    bytes = WideCharToMultiByte(CP_ACP, 0, wide, size, nullptr, 0, nullptr, nullptr);
  }
  if (bytes <= 0) return std::string();
  std::string native(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, size, native.data(), bytes, replacement, nullptr);
  return native;
}

}  // namespace host
