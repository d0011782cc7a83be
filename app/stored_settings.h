// What the packing tool stored in the installer image's two records: the window caption, the
// job that OK starts, the archive key and the code page of the package's texts. Read by the window and by the run without one.
#pragma once

#include <cstdint>
#include <string>

#include "archive/code_page.h"
#include "archive/package_block.h"
#include "archive/settings_record.h"

namespace app {

struct StoredSettings {
  archive::JobKind job = archive::JobKind::kLibraryPackage;
  uint32_t key = 0;
  archive::CodePage code_page = archive::CodePage::kSystemAnsi;
};

// A job number other than the application setup's means the library package; a code page no
// installer knows reads as the system's ANSI code page, as a package made elsewhere does.
StoredSettings ReadStoredSettings(const archive::SettingsRecord& settings);
std::string ReadStoredCaption(const archive::PackageBlock& package);

}  // namespace app
