#include "tools/setup-pack/base/tool_version.h"

namespace setup_pack {

const char* ToolVersion() { return SETUP_PACK_VERSION; }

}  // namespace setup_pack
