#include "format/library_manifest.h"

namespace format {

LibraryManifestCheck CheckLibraryManifest(const std::string& ide_spec,
                                          const std::string& folder_value) {
  LibraryManifestCheck check;
  check.targets = LibraryTargetsOf(ide_spec);
  check.folder_name = ProductFolderName(folder_value);
  if (check.targets.empty()) {
    check.verdict = LibraryManifestVerdict::kNoTargets;
    return check;
  }
  // Anything but a plain relative name of the product's own folder could make the job clear the
  // root folder itself, a folder outside it, or a folder of the IDE's own (its Bin, its Lib).
  if (!IsProductFolderName(check.folder_name)) {
    check.verdict = LibraryManifestVerdict::kFolderRefused;
  }
  return check;
}

}  // namespace format
