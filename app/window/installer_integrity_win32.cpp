#include "app/window/installer_integrity_win32.h"

#include "host/win32/win32.h"

#include <cstdint>
#include <string>

#include "app/window/application_title.h"
#include "app/window/installer_form_win32.h"
#include "app/window/package_data.h"
#include "format/package_check.h"
#include "format/pe_layout.h"
#include "format/settings_record.h"

namespace app {
namespace {

// Where the program file must end, as the headers that the loader mapped say: after the last
// section's data, or after the certificate table of a signed image. The loader maps the first
// page of the image whole, headers and section table included; 0 when they say nothing.
uint64_t ExpectedFileSize() {
  const auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
  format::PeLayout layout;
  if (format::ReadPeLayout(base, format::kPeHeadBytes, layout) != format::PeHeaders::kRead) {
    return 0;
  }
  return layout.WholeFileSize();
}

// Windows refuses to load an image whose file ends before its sections' data; Wine maps it and
// fills in zeros. Measuring the file makes both refuse it. When the file cannot be opened or
// measured, nothing is concluded from it (the archive check still runs).
bool FileIsWhole() {
  const std::string path = ProgramPath();
  const host::win32::UniqueHandle file(
      CreateFileW(host::win32::Widen(path).data(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!file.valid() || !GetFileSizeEx(file.get(), &size)) return true;
  return static_cast<uint64_t>(size.QuadPart) >= ExpectedFileSize();
}

bool PackageMatchesItsCheck() {
  const format::ArchiveCheck check = format::StoredArchiveCheck(InstallerSettings.marker);
  return format::AreaMatchesCheck(InstallerPackage.archive,
                                   static_cast<size_t>(format::kArchiveCapacity), check);
}

}  // namespace

bool InstallerIsIntact() { return FileIsWhole() && PackageMatchesItsCheck(); }

void ReportDamagedInstaller() {
  MessageBoxW(nullptr, host::win32::Widen(kDamagedInstallerText).data(),
              host::win32::Widen(ApplicationTitle(ProgramPath())).data(), MB_OK | MB_ICONERROR);
}

}  // namespace app
