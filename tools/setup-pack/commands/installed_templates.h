// The installer templates installed with setup-pack: <prefix>/share/setup-pack/Setup-win32.exe
// and Setup-win64.exe beside <prefix>/bin/setup-pack, as `cmake --install` and the Debian
// package put them.
#pragma once

#include <string>

namespace setup_pack {

// Lines for the help text: each installed template's path (platform spelling) and which Windows
// it runs on, or where they were looked for when none is there.
std::string InstalledTemplatesText();

}  // namespace setup_pack
