#include "tools/setup-pack/commands/package_manifest.h"

#include "archive/Stacker.h"
#include "archive/archive_writer.h"
#include "archive/manifest.h"
#include "format/ide_targets.h"
#include "format/package_rules.h"

namespace setup_pack {

std::optional<PackageManifest> ReadPackageManifest(const uint8_t* archive, size_t archive_size,
                                                   uint32_t key, format::CodePage code_page) {
  archive::SetArchiveMemory(archive, static_cast<int32_t>(archive_size));
  archive::SetArchiveKey(key);
  archive::SetArchiveCodePage(code_page);
  archive::SetBlockStreamLength(archive::kInstallerBlockStreamLength);
  std::optional<PackageManifest> manifest;
  {
    format::EntryHeader header{};
    if (archive::OpenArchive("", format::kManifestName, header)) {
      manifest = PackageManifest{archive::ReadEntryText(header), "", ""};
    }
    archive::CloseArchive();
  }
  if (manifest) {
    archive::ManifestIdeSpec.clear();
    archive::ManifestFolderName.clear();
    archive::ReadManifest();
    manifest->ide_spec = archive::ManifestIdeSpec;
    manifest->folder_name = archive::ManifestFolderName;
  }
  archive::SetArchiveMemory(nullptr, 0);
  return manifest;
}

std::vector<std::string> TargetLines(const std::string& ide_spec) {
  std::vector<std::string> lines;
  if (format::IdeSpecProblem(ide_spec)) return lines;
  for (const format::IdeTarget& target : format::ParseIdeTargetList(ide_spec)) {
    lines.push_back("target " + format::TargetName(target) + ": " +
                    format::DescribeRootFolderLookup(target));
  }
  return lines;
}

}  // namespace setup_pack
