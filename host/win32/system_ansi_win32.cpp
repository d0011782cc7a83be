#include "host/system_ansi.h"

#include "host/win32/win32.h"

namespace host {

std::string SystemAnsiToUtf8(const std::string& ansi) {
  if (ansi.empty()) return std::string();
  const int size = static_cast<int>(ansi.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
  if (units <= 0) return std::string();
  win32::WideText wide(static_cast<size_t>(units));
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, wide.data(), units);
  return win32::Narrow(wide.data(), units);
}

}  // namespace host
