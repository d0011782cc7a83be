// The settings record: a small marked record of the installer image, apart from the package block,
// that tells which job OK starts and the archive key. The packing tool finds it by its marker and
// writes it; the installer reads it at start-up, so one template image serves both jobs.
//
//   offset  width  field
//   0       16     marker: the 15 marker bytes below, then the record's version (2)
//   16      4      job: 0 = library package, 1 = application setup (unsigned 32-bit LE)
//   20      4      archive key K (unsigned 32-bit LE)
//   24      4      archive length: the bytes the packing tool wrote into the archive area; 0 in
//                  the template (nothing to check then)
//   28      4      CRC-32 of those bytes as stored (scrambled)
//   32      4      code page of the package's texts (see code_page.h): 0 = the system's ANSI
//                  code page, 1252 = Windows-1252, 65001 = UTF-8 (unsigned 32-bit LE)
//
// A record of version 1 ends before the code page, which then reads as 0. Like the package block,
// the marker bytes must appear exactly once in an installer image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/little_endian.h"
#include "format/package_check.h"

namespace format {

constexpr size_t kSettingsMarkerSize = 16;

enum class JobKind : uint32_t { kLibraryPackage = 0, kApplicationSetup = 1 };

struct SettingsRecord {
  uint8_t marker[kSettingsMarkerSize];
  uint8_t job[4];
  uint8_t key[4];
  uint8_t archive_length[4];
  uint8_t archive_crc[4];
  uint8_t code_page[4];
};

static_assert(offsetof(SettingsRecord, job) == 16);
static_assert(offsetof(SettingsRecord, key) == 20);
static_assert(offsetof(SettingsRecord, archive_length) == 24);
static_assert(offsetof(SettingsRecord, archive_crc) == 28);
static_assert(offsetof(SettingsRecord, code_page) == 32);
static_assert(sizeof(SettingsRecord) == 36);
static_assert(alignof(SettingsRecord) == 1);

// The record's version, its marker's last byte: 2 with the code page, 1 without.
constexpr uint8_t kSettingsRecordVersion = 2;
constexpr uint8_t kSettingsRecordVersionWithoutCodePage = 1;
constexpr size_t kSettingsRecordSizeWithoutCodePage = offsetof(SettingsRecord, code_page);

// The settings marker of this version's record. As with the package marker, only the tool and
// the record's own initializer spell these bytes.
inline constexpr uint8_t kSettingsMarker[kSettingsMarkerSize] = {
    0x7F, 'S', 'E', 'T', 'U', 'P', '-', 'S', 'E', 'T', 'T', 'I', 'N', 'G', 'S',
    kSettingsRecordVersion};

// Whether a settings record of a known version starts at `at` (`available` bytes from there).
inline bool IsSettingsMarker(const uint8_t* at, size_t available) {
  if (available < kSettingsMarkerSize) return false;
  for (size_t i = 0; i + 1 < kSettingsMarkerSize; ++i) {
    if (at[i] != kSettingsMarker[i]) return false;
  }
  const uint8_t version = at[kSettingsMarkerSize - 1];
  return version == kSettingsRecordVersion || version == kSettingsRecordVersionWithoutCodePage;
}
// The size of the record that starts at `record` (a marker of a known version).
inline size_t SettingsRecordSize(const uint8_t* record) {
  return record[kSettingsMarkerSize - 1] == kSettingsRecordVersion
             ? sizeof(SettingsRecord)
             : kSettingsRecordSizeWithoutCodePage;
}

// The fields of a settings record held as bytes; `record` points at its marker.
inline uint32_t StoredJob(const uint8_t* record) {
  return ReadLittleEndian32(record + offsetof(SettingsRecord, job));
}
inline uint32_t StoredKey(const uint8_t* record) {
  return ReadLittleEndian32(record + offsetof(SettingsRecord, key));
}
inline void StoreJob(uint8_t* record, JobKind job) {
  WriteLittleEndian32(record + offsetof(SettingsRecord, job), static_cast<uint32_t>(job));
}
inline void StoreKey(uint8_t* record, uint32_t key) {
  WriteLittleEndian32(record + offsetof(SettingsRecord, key), key);
}
inline ArchiveCheck StoredArchiveCheck(const uint8_t* record) {
  return ArchiveCheck{ReadLittleEndian32(record + offsetof(SettingsRecord, archive_length)),
                      ReadLittleEndian32(record + offsetof(SettingsRecord, archive_crc))};
}
// The code page as stored; 0 for a record without one.
inline uint32_t StoredCodePage(const uint8_t* record) {
  if (record[kSettingsMarkerSize - 1] != kSettingsRecordVersion) return 0;
  return ReadLittleEndian32(record + offsetof(SettingsRecord, code_page));
}
// Only in a record of this version.
inline void StoreCodePage(uint8_t* record, uint32_t code_page) {
  WriteLittleEndian32(record + offsetof(SettingsRecord, code_page), code_page);
}
inline void StoreArchiveCheck(uint8_t* record, const ArchiveCheck& check) {
  WriteLittleEndian32(record + offsetof(SettingsRecord, archive_length), check.length);
  WriteLittleEndian32(record + offsetof(SettingsRecord, archive_crc), check.crc);
}

}  // namespace format
