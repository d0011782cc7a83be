#include "app/run/stored_settings.h"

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

StoredSettings ReadStoredSettings(const format::SettingsRecord& settings) {
  const auto record = CopyFromImage<sizeof(format::SettingsRecord)>(settings.marker);
  StoredSettings stored;
  stored.job = format::StoredJob(record.data()) ==
                       static_cast<uint32_t>(format::JobKind::kApplicationSetup)
                   ? format::JobKind::kApplicationSetup
                   : format::JobKind::kLibraryPackage;
  stored.key = format::StoredKey(record.data());
  stored.code_page = format::CodePageOf(format::StoredCodePage(record.data()))
                         .value_or(format::CodePage::kSystemAnsi);
  return stored;
}

std::string ReadStoredCaption(const format::PackageBlock& package) {
  return format::StoredCaption(CopyFromImage<format::kPackageHeadSize>(package.marker).data());
}

}  // namespace app
