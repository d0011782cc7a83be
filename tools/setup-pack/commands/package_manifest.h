// A package's manifest id.txt as the installer reads it, and the IDEs its S value names, as
// verify and list show them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/code_page.h"

namespace setup_pack {

struct PackageManifest {
  std::string text;         // the entry's text as read (its first 10,000 bytes)
  std::string ide_spec;     // the S value, empty when no line gives it
  std::string folder_name;  // the D value, empty when no line gives it
};

// Reads id.txt from the archive the way the installer's window does before a job starts, with
// the archive key `key` and the values decoded with `code_page`: the first entry the manifest
// read takes. None when it finds none.
std::optional<PackageManifest> ReadPackageManifest(const uint8_t* archive, size_t archive_size,
                                                   uint32_t key, format::CodePage code_page);

// One line per target of a well-formed S value (format::IdeSpecProblem finds nothing), naming
// where the installer looks it up: "target BDS23: RootDir of HKEY_LOCAL_MACHINE\SOFTWARE\...".
// Empty for any other value.
std::vector<std::string> TargetLines(const std::string& ide_spec);

}  // namespace setup_pack
