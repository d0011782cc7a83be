// What the packing tool stored in the installer image's two records: the window caption, the
// job that OK starts and the archive key. Read by the window and by the run without one.
#pragma once

#include <cstdint>
#include <string>

#include "archive/package_block.h"
#include "archive/settings_record.h"

namespace app {

struct StoredSettings {
  archive::JobKind job = archive::JobKind::kLibraryPackage;
  uint32_t key = 0;
};

// A job number other than the application setup's means the library package.
StoredSettings ReadStoredSettings(const archive::SettingsRecord& settings);
std::string ReadStoredCaption(const archive::PackageBlock& package);

}  // namespace app
