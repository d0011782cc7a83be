#include "host/console_text.h"
#include "tools/setup-pack/cli/tool_main.h"

// The wide entry point (the program is linked with -municode): the C runtime splits the UTF-16
// command line, which spells every name, where main's argv would be in the ANSI code page. The C
// runtime's start-up calls it by its C name.
extern "C" int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  return setup_pack::ToolMain(host::ProgramArguments(argc, argv));
}
