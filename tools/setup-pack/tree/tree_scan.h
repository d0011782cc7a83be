// The entries that create and build write for a folder: a deterministic walk (the items of each
// folder in byte order of their archive names, a folder entry before what it holds) with names
// relative to the folder, separated by backslashes, in ANSI text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace setup_pack {

struct TreeItem {
  std::string source_path;  // platform spelling, for reading the file
  std::string name;         // archive name (text), backslashes, relative to the packed folder
  std::string stored_name;  // the name as the archive stores it, in the package's code page
  bool is_folder = false;
  uint64_t size = 0;
  uint32_t attributes = 0;
  uint32_t modified = 0;
  // The file's data when the tool made it rather than read it from the folder (the id.txt that
  // create and build write from --target and --folder); none for a file of the folder.
  std::optional<std::string> made_data;
};

// The items of a folder that can be packed, and why the others cannot, one line each: a name
// that is no text (not UTF-8) or that Windows does not allow, two names that differ only in case
// (Windows would keep one), a file over 2 GiB. An item that cannot be packed is left out, and so
// is what a folder left out holds. (How long a name is once stored depends on the package's code
// page, which the plan decides: see tree_archive.h.)
struct TreeScan {
  std::vector<TreeItem> items;
  std::vector<std::string> problems;
};

// Throws ToolError for a missing or unreadable folder.
TreeScan ScanTree(const std::string& native_root);

}  // namespace setup_pack
