#include "host/console_text.h"
#include "tools/setup-pack/cli/tool_main.h"

int main(int argc, char** argv) {
  return setup_pack::ToolMain(host::ProgramArguments(argc, argv));
}
