// The package manifest: the text entry "id.txt" at the root of the archive, read by the column
// rules of format/package_rules.h. "S" names the development environment and version (D or C,
// then one digit), "D" the product folder. The last line wins.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace archive {

class Reader;

using StringList = std::vector<std::string>;

// The manifest's values as the installer holds them: empty at start; a reading that finds
// nothing leaves them as they were.
struct Manifest {
  std::string ManifestIdeSpec;
  std::string ManifestFolderName;
  // The lines of the latest reading; they live until the next one.
  std::optional<StringList> lines;
};

// The installer's one manifest, which ReadManifest sets and the jobs are handed. Never
// destroyed, like the reader.
Manifest& TheManifest();

// Reads the first entry named `entry_name` (the walk's prefix rule) as text lines, with
// `reader`. An empty archive name selects the reader's memory source. Busy cursor on around the
// read. None when no entry was found or the walk ended on an error.
std::optional<StringList> ReadArchiveText(Reader& reader, const std::string& archive_name,
                                          const std::string& entry_name);
// The same with the installer's reader.
std::optional<StringList> ReadArchiveText(const std::string& archive_name,
                                          const std::string& entry_name);

// Reads "id.txt" from `reader`'s package block and sets `manifest`'s values from its lines, in
// order.
void ReadManifest(Reader& reader, Manifest& manifest);
// The same for the installer: its reader, its manifest.
void ReadManifest();

}  // namespace archive
