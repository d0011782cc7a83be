/*
 * Builds the hand-made PE image that pe_image.h lays out, together with the helpers shared by the
 * image and signature tests. HandMadeInstallerImage sizes the three sections first, renders the
 * resource directory (when asked) against the address that ".rsrc" will get, and allocates zeroed
 * bytes for the headers and raw data. It then writes the header fields, the section table, the
 * settings and package markers and the tail, and writes the checksum last, over the finished
 * bytes. AppendCertificateTable then grows such an image with a certificate table and leaves that
 * checksum unchanged.
 */
#include "tests/tools/pe_image.h"

#include <algorithm>
#include <string>

#include "archive/archive_writer.h"
#include "format/package_block.h"
#include "format/settings_record.h"
#include "tests/support/icon_fixture.h"
#include "tools/setup-pack/image/authenticode.h"
#include "tools/setup-pack/image/icon_file.h"

namespace pack_testing {
namespace {

constexpr size_t kFileAlignment = 0x200;
constexpr size_t kSectionAlignment = 0x1000;
constexpr size_t kHeadersSize = 0x200;

// Rounds up to a multiple of a nonzero alignment. With an alignment of 0x200, 0x38 gives 0x200,
// 0x200 stays 0x200 and 0x201 gives 0x400.
size_t AlignUp(size_t value, size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Writes the low byte first; there is no bounds check, so offset + 1 must lie inside `bytes`.
void Put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

// Reads the low byte first: the bytes 78 56 34 12 give 0x12345678.
uint32_t ReadLittleEndian32At(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

void WriteLittleEndian32At(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The tool's own sum is told where the checksum field lies, and is then fed every byte of the
// image.
uint32_t ImageChecksum(const std::vector<uint8_t>& bytes) {
  setup_pack::PeChecksum checksum(kPeChecksumOffset);
  checksum.Add(bytes.data(), bytes.size());
  return checksum.Finish();
}

std::vector<uint8_t> OurIconFile() {
  return testing_support::IconFileOf({{16, 0x808080, 32, false}});
}

std::vector<setup_pack::Resource> HandMadeResourceList() {
  using setup_pack::Resource;
  using setup_pack::ResourceKey;
  std::vector<Resource> resources;
  const std::string manifest = kHandMadeManifest;
  resources.push_back({ResourceKey::Id(setup_pack::kResourceTypeManifest), ResourceKey::Id(1),
                       setup_pack::kLanguageUsEnglish, 0,
                       std::vector<uint8_t>(manifest.begin(), manifest.end())});
  resources.push_back({ResourceKey::Id(setup_pack::kResourceTypeBitmap), ResourceKey::Id(101),
                       setup_pack::kLanguageUsEnglish, 0, std::vector<uint8_t>(300, 0x42)});
  // Our icon as group 201, as the installer program has it.
  std::vector<Resource> icon = {{ResourceKey::Id(setup_pack::kResourceTypeGroupIcon),
                                 ResourceKey::Id(201), setup_pack::kLanguageUsEnglish, 0, {}}};
  const std::vector<uint8_t> file = OurIconFile();
  setup_pack::ReplaceProgramIcon(icon, setup_pack::ReadIconFile(file.data(), file.size()));
  resources.insert(resources.end(), icon.begin(), icon.end());
  return resources;
}

std::vector<uint8_t> HandMadeInstallerImage(HandMadeResources resources, size_t capacity) {
  struct Section {
    char name[8];
    size_t virtual_size;
    size_t raw_size;
    uint32_t characteristics;
  };
  constexpr uint32_t kInitializedReadWrite = 0xC0000040;
  constexpr uint32_t kInitializedReadOnly = 0x40000040;
  // With the default capacity of 128 KiB and a 56-byte head, the block takes 0x20038 bytes in
  // memory, 0x20200 in the file and 0x21000 of address space.
  const size_t block_size = format::kPackageHeadSize + capacity;
  const bool with_directory = resources == HandMadeResources::kResourceDirectory;
  // The resource section's address: after ".data" and ".package".
  const size_t resource_address = kSectionAlignment +
                                  AlignUp(sizeof(format::SettingsRecord), kSectionAlignment) +
                                  AlignUp(block_size, kSectionAlignment);
  const std::vector<uint8_t> directory =
      with_directory ? setup_pack::WriteResourceDirectory(HandMadeResourceList(),
                                                          static_cast<uint32_t>(resource_address))
                     : std::vector<uint8_t>();
  // Without a directory, the tail is a fixed 0x200 bytes both in memory and in the file.
  const size_t tail_memory = with_directory ? directory.size() : kHandMadeTailSize;
  const size_t tail_raw =
      with_directory ? AlignUp(directory.size(), kFileAlignment) : kHandMadeTailSize;
  // ".data" is given a raw size of one file alignment, so the settings record must fit in 0x200
  // bytes for the package block to start at 0x400, where it is written below.
  const Section sections[kHandMadeSectionCount] = {
      {{'.', 'd', 'a', 't', 'a'}, sizeof(format::SettingsRecord), kFileAlignment,
       kInitializedReadWrite},
      {{'.', 'p', 'a', 'c', 'k', 'a', 'g', 'e'}, block_size, AlignUp(block_size, kFileAlignment),
       kInitializedReadWrite},
      {{'.', 'r', 's', 'r', 'c'}, tail_memory, tail_raw, kInitializedReadOnly},
  };
  // raw_total sums the file sizes. memory_total sums the virtual sizes rounded to the section
  // alignment, and is used for SizeOfImage.
  size_t raw_total = 0;
  size_t memory_total = 0;
  for (const Section& section : sections) {
    raw_total += section.raw_size;
    memory_total += AlignUp(section.virtual_size, kSectionAlignment);
  }
  // The image is zero-filled, so every field not written below stays zero.
  std::vector<uint8_t> image(kHeadersSize + raw_total, 0);

  image[0] = 'M';
  image[1] = 'Z';
  WriteLittleEndian32At(image, 0x3C, 0x40);
  image[0x40] = 'P';
  image[0x41] = 'E';
  Put16(image, 0x44, 0x14C);   // i386
  Put16(image, 0x46, kHandMadeSectionCount);
  Put16(image, 0x54, 0xE0);    // optional header size
  Put16(image, 0x56, 0x0102);  // executable, 32-bit
  const size_t optional = 0x58;
  Put16(image, optional + 0, 0x10B);  // PE32
  WriteLittleEndian32At(image, kPeInitializedDataOffset, static_cast<uint32_t>(raw_total));
  WriteLittleEndian32At(image, optional + 16, 0x1000);   // entry point
  WriteLittleEndian32At(image, optional + 28, 0x400000);  // image base
  WriteLittleEndian32At(image, optional + 32, kSectionAlignment);
  WriteLittleEndian32At(image, optional + 36, kFileAlignment);
  Put16(image, optional + 40, 4);  // operating system version 4.0
  Put16(image, optional + 48, 4);  // subsystem version 4.0
  // SizeOfImage is the headers' 0x1000 plus the sections' aligned memory sizes.
  WriteLittleEndian32At(image, optional + 56,
                        static_cast<uint32_t>(kSectionAlignment + memory_total));
  WriteLittleEndian32At(image, optional + 60, kHeadersSize);
  Put16(image, optional + 68, 2);  // Windows GUI
  WriteLittleEndian32At(image, optional + 72, 0x100000);  // stack reserve
  WriteLittleEndian32At(image, optional + 76, 0x1000);    // stack commit
  WriteLittleEndian32At(image, optional + 80, 0x100000);  // heap reserve
  WriteLittleEndian32At(image, optional + 84, 0x1000);    // heap commit
  WriteLittleEndian32At(image, optional + 92, 16);        // directory entries

  // Each section starts where the previous one ends: in the file by its raw size, in memory by its
  // virtual size rounded to 0x1000.
  size_t raw = kHeadersSize;
  size_t address = kSectionAlignment;
  for (size_t index = 0; index < kHandMadeSectionCount; ++index) {
    const Section& section = sections[index];
    const size_t header = kPeSectionTableOffset + index * 40;
    // Names shorter than eight characters are zero-padded by the aggregate initialization above.
    for (size_t i = 0; i < 8; ++i) image[header + i] = static_cast<uint8_t>(section.name[i]);
    WriteLittleEndian32At(image, header + 8, static_cast<uint32_t>(section.virtual_size));
    WriteLittleEndian32At(image, header + 12, static_cast<uint32_t>(address));
    WriteLittleEndian32At(image, header + 16, static_cast<uint32_t>(section.raw_size));
    WriteLittleEndian32At(image, header + 20, static_cast<uint32_t>(raw));
    WriteLittleEndian32At(image, header + 36, section.characteristics);
    raw += section.raw_size;
    address += AlignUp(section.virtual_size, kSectionAlignment);
  }

  size_t at = kHeadersSize;
  for (uint8_t byte : format::kSettingsMarker) image[at++] = byte;
  // The four bytes right after the marker stay zero, which the comment reads as job 0; the key
  // follows them.
  WriteLittleEndian32At(image, at + 4, archive::kDefaultArchiveKey);  // job 0 (library), key
  // The package block begins at 0x400, with the capacity directly after its marker.
  at = kHeadersSize + kFileAlignment;
  for (uint8_t byte : format::kPackageMarker) image[at++] = byte;
  WriteLittleEndian32At(image, at, static_cast<uint32_t>(capacity));
  // ".rsrc" is the last section, so its data fills the last tail_raw bytes of the file.
  const size_t tail = image.size() - tail_raw;
  if (with_directory) {
    std::copy(directory.begin(), directory.end(), image.begin() + static_cast<ptrdiff_t>(tail));
    WriteLittleEndian32At(image, kPeResourceEntryOffset, static_cast<uint32_t>(resource_address));
    WriteLittleEndian32At(image, kPeResourceEntryOffset + 4,
                          static_cast<uint32_t>(directory.size()));
  } else {
    for (size_t i = 0; i < kHandMadeTailSize; ++i) {
      // The tail is filled with the letters first; the manifest text then overwrites its start,
      // without a terminating zero.
      image[tail + i] = static_cast<uint8_t>('a' + i % 26);
    }
    for (size_t i = 0; kHandMadeManifest[i] != 0; ++i) {
      image[tail + i] = static_cast<uint8_t>(kHandMadeManifest[i]);
    }
  }
  // The checksum is written last, over the finished bytes; any later change to the image leaves it
  // stale.
  WriteLittleEndian32At(image, kPeChecksumOffset, ImageChecksum(image));
  return image;
}

uint32_t AppendCertificateTable(std::vector<uint8_t>& image, size_t payload_size) {
  // The image is padded to a multiple of 8 so that the table starts 8-byte aligned.
  image.resize(AlignUp(image.size(), 8), 0);
  const size_t offset = image.size();
  // The size covers the 8-byte header plus the payload, rounded up to 8: a 10-byte payload gives
  // 18, then 24.
  const uint32_t size = static_cast<uint32_t>(AlignUp(8 + payload_size, 8));
  image.resize(offset + size, 0);
  WriteLittleEndian32At(image, offset, size);
  Put16(image, offset + 4, 0x0200);  // WIN_CERT_REVISION_2_0
  Put16(image, offset + 6, 0x0002);  // WIN_CERT_TYPE_PKCS_SIGNED_DATA
  // The payload bytes count up from 0x30 and wrap around at 0xFF.
  for (size_t i = 0; i < payload_size; ++i) image[offset + 8 + i] = static_cast<uint8_t>(0x30 + i);
  WriteLittleEndian32At(image, kPeSecurityEntryOffset, static_cast<uint32_t>(offset));
  WriteLittleEndian32At(image, kPeSecurityEntryOffset + 4, size);
  return size;
}

}  // namespace pack_testing
