// Encoding is setup-pack's alone; the installer only decodes, and links only
// system_ansi_win32.cpp.
#include "host/system_ansi.h"

#include "host/win32/win32.h"

namespace host {

std::optional<std::string> Utf8ToSystemAnsi(const std::string& utf8) {
  const win32::WideText wide = win32::Widen(utf8);
  const int units = static_cast<int>(wide.size());
  if (units <= 0) return std::string();
  BOOL lost = FALSE;
  // Where the ANSI code page is UTF-8, every character fits and the flag may not be asked for.
  BOOL* const lost_flag = GetACP() == CP_UTF8 ? nullptr : &lost;
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, lost_flag);
  if (bytes <= 0 || lost) return std::nullopt;
  std::string ansi(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), units, ansi.data(), bytes, nullptr, nullptr);
  return ansi;
}

}  // namespace host
