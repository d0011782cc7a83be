// A stand-in for the installer program: it carries a package block and a settings record in its
// initialized data, as the real one does, and prints what the archive reader finds in them, so
// the tests can embed packages into it and check the result from inside the running image.
//
// Its block is smaller than an installer's where that is enough: the tool works with the capacity
// a block's head states (tools/setup-pack/image/block_location.h), and a smaller image is quicker
// to write, read and start. Room for the largest tree the tests build into it (LargeTree, about
// 2.3 MB) is enough. Natively the image is no Windows program, and the tool searches such a file
// for a block only when it is larger than an installer's archive area: there it keeps the
// installer's capacity (PACK_TEST_IMAGE_SMALL_BLOCK is 0).
//
// Output, one item a line: "job N", "key 0xK", "caption TEXT", "manifest S D" (the manifest's two
// values), then "entry NAME SIZE" for each entry of the walk, then "extract OK" or
// "extract FAILED" after extracting every entry of the part named by the first argument (when
// given) into the folder named by the second.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "archive/Stacker.h"
#include "archive/archive_writer.h"
#include "archive/manifest.h"
#include "format/package_block.h"
#include "format/settings_record.h"
#include "host/files.h"

namespace {

constexpr uint8_t Byte(uint32_t value, int shift) { return static_cast<uint8_t>(value >> shift); }

constexpr uint32_t kCapacity =
    PACK_TEST_IMAGE_SMALL_BLOCK ? 3'000'000 : static_cast<uint32_t>(format::kArchiveCapacity);
constexpr uint32_t kKey = archive::kDefaultArchiveKey;

// format::PackageBlock with an archive area of kCapacity bytes.
struct TestPackageBlock {
  uint8_t marker[format::kMarkerFieldSize];
  uint8_t capacity[4];
  uint8_t caption[format::kCaptionFieldSize];
  uint8_t archive[kCapacity];
};
static_assert(offsetof(TestPackageBlock, archive) == format::kPackageHeadSize);
static_assert(kCapacity <= format::kArchiveCapacity);

}  // namespace

// Non-const with a non-zero initializer: the whole record lands in the image's initialized data,
// and reads of it are not folded to what the compiler believes is there.
TestPackageBlock g_package_block = {
    {format::kPackageMarker[0], format::kPackageMarker[1], format::kPackageMarker[2],
     format::kPackageMarker[3], format::kPackageMarker[4], format::kPackageMarker[5],
     format::kPackageMarker[6], format::kPackageMarker[7], format::kPackageMarker[8],
     format::kPackageMarker[9], format::kPackageMarker[10]},
    {Byte(kCapacity, 0), Byte(kCapacity, 8), Byte(kCapacity, 16), Byte(kCapacity, 24)},
    {8, 'T', 'e', 's', 't', 'b', 'e', 'd', '!'},
    {}};

format::SettingsRecord g_settings_record = {
    {format::kSettingsMarker[0], format::kSettingsMarker[1], format::kSettingsMarker[2],
     format::kSettingsMarker[3], format::kSettingsMarker[4], format::kSettingsMarker[5],
     format::kSettingsMarker[6], format::kSettingsMarker[7], format::kSettingsMarker[8],
     format::kSettingsMarker[9], format::kSettingsMarker[10], format::kSettingsMarker[11],
     format::kSettingsMarker[12], format::kSettingsMarker[13], format::kSettingsMarker[14],
     format::kSettingsMarker[15]},
    {0, 0, 0, 0},
    {Byte(kKey, 0), Byte(kKey, 8), Byte(kKey, 16), Byte(kKey, 24)},
    {},
    {},
    {}};

int main(int argc, char** argv) {
  const uint32_t key = format::ReadLittleEndian32(g_settings_record.key);
  std::printf("job %u\n", static_cast<unsigned>(format::ReadLittleEndian32(g_settings_record.job)));
  std::printf("key 0x%08X\n", static_cast<unsigned>(key));
  std::printf("caption %.*s\n", g_package_block.caption[0] > 40 ? 40 : g_package_block.caption[0],
              reinterpret_cast<const char*>(g_package_block.caption + 1));

  const format::CodePage code_page =
      format::CodePageOf(format::ReadLittleEndian32(g_settings_record.code_page))
          .value_or(format::CodePage::kSystemAnsi);
  std::printf("code page %s\n", format::CodePageName(code_page).c_str());

  archive::SetArchiveMemory(g_package_block.archive, static_cast<int32_t>(kCapacity));
  archive::SetArchiveKey(key);
  archive::SetBlockStreamLength(archive::kInstallerBlockStreamLength);
  archive::SetArchiveCodePage(code_page);
  archive::ReadManifest();
  std::printf("manifest %s %s\n", archive::TheManifest().ManifestIdeSpec.c_str(),
              archive::TheManifest().ManifestFolderName.c_str());

  format::EntryHeader header{};
  for (bool found = archive::OpenArchive("", "", header); found;
       found = archive::FindNextEntry(header)) {
    std::printf("entry %s %d\n", archive::DecodedEntryName(header).c_str(),
                static_cast<int>(header.size));
  }
  archive::CloseArchive();

  if (argc < 3) return 0;
  bool ok = host::CreateFolderWithParents(argv[2]);
  for (bool found = ok && archive::OpenArchive("", argv[1], header); found;
       found = archive::FindNextEntry(header)) {
    ok = archive::ExtractEntry(header, argv[2]);
    if (!ok) break;
  }
  archive::CloseArchive();
  std::printf("extract %s\n", ok ? "OK" : "FAILED");
  return 0;
}
