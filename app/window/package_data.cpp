#include "app/window/package_data.h"

#include "archive/archive_writer.h"

namespace app {
namespace {

constexpr uint8_t ByteOf(uint32_t value, int index) {
  return static_cast<uint8_t>(value >> (8 * index));
}

constexpr uint32_t kCapacity = static_cast<uint32_t>(format::kArchiveCapacity);
constexpr uint32_t kJob = static_cast<uint32_t>(format::JobKind::kLibraryPackage);
constexpr uint32_t kKey = archive::kDefaultArchiveKey;

}  // namespace

// The markers are spelled element by element so that no copy of the marker arrays is emitted:
// each marker must occur exactly once in the image, here. A non-zero initializer keeps the whole
// block (head and the 18,000,000-byte area) in initialized data, where the tool can fill it. The
// block has a section of its own, which it ends: the file need store the section only up to the
// end of the archive, and the loader gives the rest of the area as zeros (the build stores the
// template that way, and the tool every installer).
__attribute__((used, section(".package"))) format::PackageBlock InstallerPackage = {
    {format::kPackageMarker[0], format::kPackageMarker[1], format::kPackageMarker[2],
     format::kPackageMarker[3], format::kPackageMarker[4], format::kPackageMarker[5],
     format::kPackageMarker[6], format::kPackageMarker[7], format::kPackageMarker[8],
     format::kPackageMarker[9], format::kPackageMarker[10]},
    {ByteOf(kCapacity, 0), ByteOf(kCapacity, 1), ByteOf(kCapacity, 2), ByteOf(kCapacity, 3)},
    {},
    {},
};

__attribute__((used)) format::SettingsRecord InstallerSettings = {
    {format::kSettingsMarker[0], format::kSettingsMarker[1], format::kSettingsMarker[2],
     format::kSettingsMarker[3], format::kSettingsMarker[4], format::kSettingsMarker[5],
     format::kSettingsMarker[6], format::kSettingsMarker[7], format::kSettingsMarker[8],
     format::kSettingsMarker[9], format::kSettingsMarker[10], format::kSettingsMarker[11],
     format::kSettingsMarker[12], format::kSettingsMarker[13], format::kSettingsMarker[14],
     format::kSettingsMarker[15]},
    {ByteOf(kJob, 0), ByteOf(kJob, 1), ByteOf(kJob, 2), ByteOf(kJob, 3)},
    {ByteOf(kKey, 0), ByteOf(kKey, 1), ByteOf(kKey, 2), ByteOf(kKey, 3)},
    {},
    {},
    {},
};

}  // namespace app
