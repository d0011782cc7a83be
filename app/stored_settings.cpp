#include "app/stored_settings.h"

#include <array>

namespace app {
namespace {

// The records are filled in the image by the packing tool after the build; volatile reads keep
// the optimiser from answering them with the initial values it can see.
template <size_t N>
std::array<uint8_t, N> CopyFromImage(const uint8_t* bytes) {
  std::array<uint8_t, N> copy{};
  for (size_t i = 0; i < N; ++i) copy[i] = *static_cast<const volatile uint8_t*>(bytes + i);
  return copy;
}

}  // namespace

StoredSettings ReadStoredSettings(const archive::SettingsRecord& settings) {
  const auto record = CopyFromImage<sizeof(archive::SettingsRecord)>(settings.marker);
  StoredSettings stored;
  stored.job = archive::StoredJob(record.data()) ==
                       static_cast<uint32_t>(archive::JobKind::kApplicationSetup)
                   ? archive::JobKind::kApplicationSetup
                   : archive::JobKind::kLibraryPackage;
  stored.key = archive::StoredKey(record.data());
  stored.code_page = archive::CodePageOf(archive::StoredCodePage(record.data()))
                         .value_or(archive::CodePage::kSystemAnsi);
  return stored;
}

std::string ReadStoredCaption(const archive::PackageBlock& package) {
  return archive::StoredCaption(CopyFromImage<archive::kPackageHeadSize>(package.marker).data());
}

}  // namespace app
