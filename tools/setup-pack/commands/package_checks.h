// What a package must be for the installer to take it and for its job to work, checked the same
// way by verify, which reports, and by create, build and embed, which write nothing that verify
// would refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/settings_record.h"
#include "tools/setup-pack/commands/archive_walk.h"

namespace setup_pack {

// What a check found: facts about the package, problems (each refuses it, one line naming what
// it is about) and warnings (said, but they do not refuse it).
struct Findings {
  std::vector<std::string> facts;
  std::vector<std::string> problems;
  std::vector<std::string> warnings;
};

struct PackageUnderCheck {
  const uint8_t* archive = nullptr;
  size_t archive_size = 0;
  // The key the package's data is read with; none when no key is known (an installer whose
  // settings record is missing): then nothing of the data is read.
  std::optional<uint32_t> key;
  // The job that will install it; none for a raw archive, whose job is not decided yet.
  std::optional<format::JobKind> job;
  // The code page its names and texts are read with.
  format::CodePage code_page = format::CodePage::kSystemAnsi;
};

// Walks the archive (names decoded with the code page) and checks it: the walk whole, entries present, every entry's name and
// place (entry_checks.h), the manifest id.txt read as the installer reads it (text under the key,
// an S value, a D value that the library job takes), every program file (.exe, .dll, .bpl, .ocx)
// read as a Windows program under the key (a wrong key shows there), and the parts the job
// needs (library: C or S; application: P\Setup.exe). Returns the walk.
format::ArchiveWalk CheckPackage(const PackageUnderCheck& package, Findings& findings);

// For the commands that write packages: throws ToolError listing every problem found (each on a
// line of its own), after printing the warnings; nothing when there is none.
void RefuseUnlessClean(const Findings& findings, const std::string& what);

}  // namespace setup_pack
