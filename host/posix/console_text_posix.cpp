#include "host/console_text.h"

namespace host {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// A POSIX terminal shows UTF-8 as it is (where its locale is UTF-8; others show bytes).
void ShowUtf8OnConsole() {}

}  // namespace host
