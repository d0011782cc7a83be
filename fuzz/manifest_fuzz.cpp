// The manifest reader over arbitrary text, and over arbitrary archives in the memory source; the
// S value's reading as a list of IDE targets over arbitrary values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/Stacker.h"
#include "archive/archive_writer.h"
#include "archive/manifest.h"
#include "format/ide_targets.h"
#include "format/library_manifest.h"
#include "format/package_rules.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool SameTargets(const std::vector<format::IdeTarget>& a,
                 const std::vector<format::IdeTarget>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::string(a[i].environment) != b[i].environment || a[i].version != b[i].version) {
      return false;
    }
  }
  return true;
}

// What setup-pack passes, the library job reads as the same list, and every target it reads has
// a key below SOFTWARE.
void CheckTargetReading(const std::string& value) {
  const std::vector<format::IdeTarget> installed = format::LibraryTargetsOf(value);
  const std::vector<format::IdeTarget> listed = format::ParseIdeTargetList(value);
  if (!format::IdeSpecProblem(value)) Require(!listed.empty() && SameTargets(installed, listed));
  if (!listed.empty()) Require(SameTargets(installed, listed));
  for (const format::IdeTarget& target : installed) {
    Require(format::IdeKeyPath(target.environment, target.version).compare(0, 9, "SOFTWARE\\") ==
            0);
    (void)format::DescribeRootFolderLookup(target);
  }
}

// Whatever the library job stops on, setup-pack's checks of the same values refuse.
void CheckLibraryJobAgreement(const std::string& ide_spec, const std::string& folder_value) {
  switch (format::CheckLibraryManifest(ide_spec, folder_value).verdict) {
    case format::LibraryManifestVerdict::kNoTargets:
      Require(format::IdeSpecProblem(ide_spec).has_value());
      break;
    case format::LibraryManifestVerdict::kFolderRefused:
      Require(format::FolderNameProblem(folder_value).has_value());
      break;
    case format::LibraryManifestVerdict::kTaken:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)format::SplitManifestLines(text);
  CheckTargetReading(text);
  CheckLibraryJobAgreement(text, text);

  // As the id.txt entry of a well-formed archive.
  archive::MemoryArchive package;
  archive::EntrySpec spec;
  spec.name = "id.txt";
  package.writer().AddFile(spec, text);
  std::vector<uint8_t> area = package.bytes();
  archive::SetArchiveKey(archive::kDefaultArchiveKey);
  archive::SetBlockStreamLength(archive::kInstallerBlockStreamLength);
  archive::SetArchiveMemory(area.data(), static_cast<int32_t>(area.size()));
  archive::ReadManifest();
  const archive::Manifest& manifest = archive::TheManifest();
  CheckTargetReading(manifest.ManifestIdeSpec);
  CheckLibraryJobAgreement(manifest.ManifestIdeSpec, manifest.ManifestFolderName);

  // As a whole archive area.
  std::vector<uint8_t> raw(data, data + size);
  archive::SetArchiveMemory(raw.data(), static_cast<int32_t>(raw.size()));
  archive::ReadManifest();
  archive::SetArchiveMemory(nullptr, 0);
  return 0;
}
