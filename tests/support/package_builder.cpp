#include "tests/support/package_builder.h"

#include "archive/entry_header.h"
#include "host/files.h"

namespace testing_support {

uint32_t AttributesOf(const PackageEntry& entry) {
  if (entry.folder) return archive::kFolderAttribute;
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

}  // namespace testing_support
