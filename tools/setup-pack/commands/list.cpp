#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "format/dos_time.h"
#include "format/package_rules.h"
#include "tools/setup-pack/base/tool_error.h"
#include "tools/setup-pack/commands/archive_walk.h"
#include "tools/setup-pack/commands/commands.h"
#include "tools/setup-pack/commands/package_manifest.h"
#include "tools/setup-pack/commands/resource_report.h"
#include "tools/setup-pack/image/package_image.h"
#include "tools/setup-pack/text/archive_text.h"

namespace setup_pack {
namespace {

std::string ListLine(const format::WalkedEntry& entry) {
  char attributes[16];
  std::snprintf(attributes, sizeof attributes, "0x%08X",
                static_cast<unsigned>(entry.header.attributes));
  const std::string name =
      NameForMessage(entry.name) + (format::IsFolderEntry(entry.header) ? "\\" : "");
  return name + "\t" + std::to_string(entry.header.size) + "\t" + attributes + "\t" +
         format::FormatDosDateTime(entry.header.modified);
}

// The IDEs the manifest names, read with the key the installer reads it with: its stored key, or
// the default one for a raw archive. Nothing when there is no manifest or it does not read as
// text under that key (verify says why).
std::vector<std::string> ManifestTargetLines(const PackageImage& image,
                                             format::CodePage code_page) {
  const std::optional<Settings> settings = image.settings();
  const uint32_t key =
      image.is_installer() && settings ? settings->key : archive::kDefaultArchiveKey;
  const std::optional<PackageManifest> manifest =
      ReadPackageManifest(image.archive(), image.archive_size(), key, code_page);
  if (!manifest || !format::ReadsAsManifestText(manifest->text)) return {};
  return TargetLines(manifest->ide_spec);
}

}  // namespace

int RunList(const CommandLine& line) {
  const PackageImage image = PackageImage::Load(line.operands[0]);
  if (image.is_installer()) {
    // Problems with them are verify's to report; list shows what it can read.
    for (const std::string& version_line :
         ReportResources(image.file_bytes(), image.file_size()).version) {
      std::cout << version_line << '\n';
    }
  }
  const format::CodePage code_page = CodePageFor(image, line.code_page);
  const format::ArchiveWalk walk = WalkPackage(image.archive(), image.archive_size(), code_page);
  if (walk.clean()) {
    for (const std::string& target_line : ManifestTargetLines(image, code_page)) {
      std::cout << target_line << '\n';
    }
  }
  for (const format::WalkedEntry& entry : walk.entries) std::cout << ListLine(entry) << '\n';
  std::cout.flush();
  if (!walk.clean()) throw ToolError(WalkProblem(walk, image.archive_size()));
  std::cout << walk.entries.size() << " entries, " << walk.DataBytes() << " data bytes\n";
  return kExitSuccess;
}

}  // namespace setup_pack
