#include "tools/setup-pack/cli/tool_version.h"

namespace setup_pack {

const char* ToolVersion() { return SETUP_PACK_VERSION; }

}  // namespace setup_pack
