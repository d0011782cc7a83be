// The lines of an installation log as the tests read them. Header only, so that the job tests and
// the end-to-end drivers use it without linking anything.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The lines of `text` without their "\r\n"; a last line without one is kept, marked
// "<no line end>", so that a test sees it.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace testing_support
