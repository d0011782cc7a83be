#include "tools/setup-pack/commands/package_manifest.h"

#include <memory>

#include "archive/Stacker.h"
#include "archive/archive_writer.h"
#include "archive/manifest.h"
#include "format/ide_targets.h"
#include "format/package_rules.h"

namespace setup_pack {

std::optional<PackageManifest> ReadPackageManifest(const uint8_t* archive, size_t archive_size,
                                                   uint32_t key, format::CodePage code_page) {
  const auto reader = std::make_unique<archive::Reader>();
  reader->SetMemory(archive, static_cast<int32_t>(archive_size));
  reader->SetKey(key);
  reader->SetCodePage(code_page);
  reader->SetBlockStreamLength(archive::kInstallerBlockStreamLength);
  std::optional<PackageManifest> manifest;
  {
    format::EntryHeader header{};
    if (reader->Open("", format::kManifestName, header)) {
      manifest = PackageManifest{reader->ReadText(header), "", ""};
    }
    reader->Close();
  }
  if (manifest) {
    // Read as the installer reads it, into values of its own.
    archive::Manifest values;
    archive::ReadManifest(*reader, values);
    manifest->ide_spec = values.ManifestIdeSpec;
    manifest->folder_name = values.ManifestFolderName;
  }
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
