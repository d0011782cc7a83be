#include "tests/support/package_builder.h"

#include <algorithm>

#include "format/entry_header.h"
#include "format/package_rules.h"
#include "host/files.h"

namespace testing_support {

uint32_t AttributesOf(const PackageEntry& entry) {
  if (entry.folder) return format::kFolderAttribute;
  return host::kAttributeArchive | (entry.read_only ? host::kAttributeReadOnly : 0u);
}

Bytes BuildPackage(const std::vector<PackageEntry>& entries, const PackageOptions& options) {
  archive::MemoryArchive archive(options.key, options.block_stream_length);
  archive::SeedGenerator seeds = options.seeds;
  for (const PackageEntry& entry : entries) {
    const archive::EntrySpec spec{entry.name, AttributesOf(entry), entry.modified, seeds.Next()};
    if (entry.folder) {
      archive.writer().AddFolder(spec);
    } else {
      archive.writer().AddFile(spec, entry.data);
    }
  }
  return archive.bytes();
}

std::string ManifestLine(char key, const std::string& value, const std::string& label) {
  std::string line = std::string(1, key) + label;
  line.resize(std::max(line.size(), format::kManifestValueColumn), ' ');
  return line + value + "\r\n";
}

std::string ManifestText(const std::string& ide_spec, const std::string& folder_name) {
  return ManifestLine('S', ide_spec, " IDE:") + ManifestLine('D', folder_name, " Folder:");
}

}  // namespace testing_support
