// Apart from the decoding, as on Windows (system_ansi_encode_win32.cpp).
#include "host/system_ansi.h"

#include "host/windows1252.h"

namespace host {

std::optional<std::string> Utf8ToSystemAnsi(const std::string& utf8) {
  return Utf8ToWindows1252(utf8);
}

}  // namespace host
