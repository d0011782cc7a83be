// The folders an extraction pass writes into. Each is checked to be a real folder, opened as
// itself, before the first entry goes into it: the target folder and every folder below it on
// the way to an entry. A link found there (a junction, a symbolic link, a mount point) stops the
// pass, so that nothing is ever deleted or written through a link that someone put in place of a
// folder. Every folder checked stays held until the pass ends (host::HeldFolder), so that none can
// be swapped for a link after its check. The folders above the target folder are not judged:
// they are the place the job was given (an IDE's root folder, the user's temporary folder).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "host/files.h"

namespace app {

class TargetFolders {
 public:
  explicit TargetFolders(const std::string& target_folder);

  // Checks and holds, from the target folder down, every folder up to `folder` (the target folder
  // itself or a folder below it) that is not held yet. Throws host::HostError naming the first
  // link (or a folder that cannot be opened). A folder that does not exist is let pass, and
  // checked again next time: what goes into it then fails with its own reason.
  void Enter(const std::string& folder);
  // The same for the folder that holds `path`, a path below the target folder (or for the target
  // folder itself when `path` names it).
  void EnterParentOf(const std::string& path);

 private:
  std::string target_;  // without trailing backslashes
  std::set<std::string> held_keys_;
  std::vector<host::HeldFolder> held_;
};

}  // namespace app
