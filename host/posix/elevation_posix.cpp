#include "host/elevation.h"

namespace host {

// A POSIX program has no elevated token: root runs as root from its start, and a folder below
// the temporary folder is protected there by its permissions and the sticky bit of /tmp.
void ProtectFolderWhenElevated(const std::string&) {}

}  // namespace host
