// The archive of a folder, as create writes it to a file and build writes it into an installer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "format/code_page.h"
#include "tools/setup-pack/tree/tree_scan.h"

namespace setup_pack {

// The manifest values that create and build take on their command line (--target, --folder):
// written as the package's id.txt when the folder has none, and checked against the folder's own
// id.txt when it has one.
struct ManifestOptions {
  std::optional<std::string> target;  // the S value
  std::optional<std::string> folder;  // the D value
};

struct TreeArchivePlan {
  std::vector<TreeItem> items;
  int64_t archive_size = 0;  // headers and data, in bytes
  // The code page the names (and an installer's caption) are stored in: Windows-1252 when every
  // name, the caption and the manifest's values can be spelled in it, so that any reader of the
  // format sees the same names; UTF-8 otherwise (Japanese, Greek or Cyrillic names).
  format::CodePage code_page = format::CodePage::kWindows1252;
  // What keeps the folder from being packed as it is, one line each (see ScanTree), beside the
  // items that can be: a destination over kMaxPathLength characters below a typical target folder
  // (see package_rules.h; the D value comes from the folder's id.txt or --folder), an archive
  // larger than the package block's area, an option that id.txt contradicts or the manifest cannot
  // take.
  std::vector<std::string> problems;
};

// Scans the folder and checks what the archive would be before a byte is written. `caption` (text)
// is the installer's, which is stored in the same code page as the names; none for a raw archive. A
// name is refused when it is longer than kMaxPathLength bytes once stored. The folder's own id.txt
// is read as UTF-8 text (ASCII is the same in every code page). Throws ToolError for a folder that
// cannot be read at all. Prints a warning for each top-level item that no job extracts.
TreeArchivePlan PlanTreeArchive(const std::string& native_root, const ManifestOptions& manifest,
                                const std::optional<std::string>& caption);

// Writes the planned entries in order, file data streamed through a buffer. Seeds come from a
// fresh SeedGenerator, so the same tree gives the same bytes. Throws ToolError when a file cannot
// be read or changed size since the scan.
void WriteTreeArchive(const TreeArchivePlan& plan, uint32_t key,
                      const archive::ArchiveWriter::Sink& sink);
// The same archive held in memory (an archive fits in the package block's area, 18,000,000 bytes).
std::vector<uint8_t> TreeArchiveBytes(const TreeArchivePlan& plan, uint32_t key);

}  // namespace setup_pack
