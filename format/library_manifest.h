// What the library job makes of the manifest's two values before it looks anything up or deletes
// anything: the targets it installs into, the name of its product folder, and whether it goes on.
// The installer's job acts on this one decision, and setup-pack's verify refuses every package the
// job would stop on, so that the two cannot disagree (one table runs both:
// tests/tools/rules_agreement_test.cpp).
#pragma once

#include <string>
#include <vector>

#include "format/ide_targets.h"
#include "format/package_rules.h"

namespace format {

// The name of the library job's product folder: the manifest's D value, or the default library
// folder when it gives none.
inline std::string ProductFolderName(const std::string& folder_value) {
  return folder_value.empty() ? std::string(kDefaultLibraryFolder) : folder_value;
}

enum class LibraryManifestVerdict {
  kTaken,          // the job goes on
  kNoTargets,      // LibraryTargetsOf names none: the job ends its thread
  kFolderRefused,  // the product folder is not one of the product's own (IsProductFolderName)
};

struct LibraryManifestCheck {
  LibraryManifestVerdict verdict = LibraryManifestVerdict::kTaken;
  std::vector<IdeTarget> targets;  // LibraryTargetsOf(ide_spec)
  std::string folder_name;         // ProductFolderName(folder_value)
};

// The library job's whole check of the S value `ide_spec` and the D value `folder_value`: the
// targets first (without any, the folder is not judged), then the product folder's name.
LibraryManifestCheck CheckLibraryManifest(const std::string& ide_spec,
                                          const std::string& folder_value);

}  // namespace format
