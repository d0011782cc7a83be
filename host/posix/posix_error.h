// The POSIX half's error texts: the one place that turns an errno value into the text a message
// carries (the counterpart of win32::ErrorText).
#pragma once

#include <string>

namespace host::posix {

// The system's text for `error`, an errno value. Safe to call from any thread.
std::string ErrnoText(int error);

}  // namespace host::posix
