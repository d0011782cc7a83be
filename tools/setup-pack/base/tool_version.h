// The version of setup-pack: the one in the top-level project() call.
#pragma once

namespace setup_pack {

const char* ToolVersion();  // "1.0.0"

}  // namespace setup_pack
