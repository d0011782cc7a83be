// The header walk (archive/header_cursor.h) as the tool uses it, and what its end means in the
// tool's words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/code_page.h"
#include "archive/header_cursor.h"

namespace setup_pack {

using archive::ArchiveWalk;
using archive::MemoryWalkSource;
using archive::VisitArchive;
using archive::WalkArchive;
using archive::WalkedEntry;
using archive::WalkEnd;
using archive::WalkSource;

// What went wrong and where ("entry index 4 at byte offset 1088: ..."); empty when clean.
std::string WalkProblem(const ArchiveWalk& walk, size_t archive_size);

// The walk over an archive in memory, every entry's name decoded (text) with `code_page`. The
// cut entry's name in the walk's end is decoded too.
ArchiveWalk WalkPackage(const uint8_t* archive, size_t size, archive::CodePage code_page);

}  // namespace setup_pack
