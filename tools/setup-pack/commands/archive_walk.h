// The header walk (format/header_cursor.h) as the tool uses it, and what its end means in the
// tool's words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/code_page.h"
#include "format/header_cursor.h"

namespace setup_pack {

// What went wrong and where ("entry index 4 at byte offset 1088: ..."); empty when clean.
std::string WalkProblem(const format::ArchiveWalk& walk, size_t archive_size);

// The walk over an archive in memory, every entry's name decoded (text) with `code_page`. The
// cut entry's name in the walk's end is decoded too.
format::ArchiveWalk WalkPackage(const uint8_t* archive, size_t size, format::CodePage code_page);

}  // namespace setup_pack
