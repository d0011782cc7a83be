// What the packing tool stored in the installer image's two records: the window caption, the
// job that OK starts, the archive key and the code page of the package's texts. Read by the window and by the run without one.
#pragma once

#include <cstdint>
#include <string>

#include "format/code_page.h"
#include "format/package_block.h"
#include "format/settings_record.h"

namespace app {

struct StoredSettings {
  format::JobKind job = format::JobKind::kLibraryPackage;
  uint32_t key = 0;
  format::CodePage code_page = format::CodePage::kSystemAnsi;
};

// A job number other than the application setup's means the library package; a code page no
// installer knows reads as the system's ANSI code page, as a package made elsewhere does.
StoredSettings ReadStoredSettings(const format::SettingsRecord& settings);
std::string ReadStoredCaption(const format::PackageBlock& package);

}  // namespace app
