#include "host/system_ansi.h"

#include "host/windows1252.h"

namespace host {

std::string SystemAnsiToUtf8(const std::string& ansi) { return Windows1252ToUtf8(ansi); }

}  // namespace host
