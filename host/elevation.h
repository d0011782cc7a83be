// Folders that an elevated installer fills below the user's temporary folder. The user's own
// programs run unelevated and may change anything in that folder at will: put a link where the
// installer writes, or swap the program it is about to start. An installer running with an
// administrator's full rights therefore takes such a folder out of their reach first.
#pragma once

#include <string>

namespace host {

// When this process runs elevated: makes `folder` (created with its parents when missing) one
// that only administrators and the system may change, and that the process's user may read and
// run programs from: an explicit access list that inherits nothing (administrators and SYSTEM
// full control, the user read and execute, passed on to everything made in it), administrators
// as its owner, and the same for whatever the folder already holds (the folder and what it holds
// opened as themselves, a link never followed). Unelevated, and on POSIX, where nothing runs
// elevated in this sense, nothing happens. Throws HostError naming the folder when it is a link,
// or when its access list cannot be set.
void ProtectFolderWhenElevated(const std::string& folder);

}  // namespace host
