// The layout of a PE image (a Windows program): the headers that place its sections' data in the
// file, read alike by the installer (its damage check, on the headers the loader mapped), by
// setup-pack (placing a package in a template, reading a built installer) and by the checks of a
// built template. All integers little-endian; the records below are byte arrays, so they are
// read wherever they lie and whatever the host's order.
//
//   offset                   field
//   0                        "MZ"
//   0x3C                     e_lfanew (32 bits): the offset of the "PE\0\0" signature
//   e_lfanew + 4             COFF header, 20 bytes (PeFileHeader)
//   e_lfanew + 24            optional header: its first 72 bytes (PeOptionalHead) alike in PE32
//                            (magic 0x10B) and PE32+ (0x20B); NumberOfRvaAndSizes at +92 (PE32)
//                            or +108 (PE32+), then the data directory, 8 bytes an entry
//                            (address, size), as many as that count and SizeOfOptionalHeader
//                            leave room for
//   optional header + SizeOfOptionalHeader:
//                            the section table, NumberOfSections headers of 40 bytes
//                            (PeSectionHeader)
//
// A section's memory may be larger than its file data: the loader fills the rest with zeros. An
// installer keeps its package block at the end of a section of its own, so that the file holds
// only the block's head and the archive, and the zeros that follow the archive in the block cost
// the file nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace format {

// Enough of a file's beginning to hold the headers for any image a linker writes (and the page of
// headers that the loader maps).
constexpr size_t kPeHeadBytes = 4096;

constexpr size_t kPeSignaturePointer = 0x3C;  // where e_lfanew lies
inline constexpr uint8_t kPeSignature[4] = {'P', 'E', 0, 0};

struct PeFileHeader {
  uint8_t machine[2];
  uint8_t section_count[2];
  uint8_t time_stamp[4];
  uint8_t symbol_table[4];  // a file offset; 0 without a symbol table
  uint8_t symbol_count[4];
  uint8_t optional_header_size[2];
  uint8_t characteristics[2];
};
static_assert(offsetof(PeFileHeader, section_count) == 2);
static_assert(offsetof(PeFileHeader, time_stamp) == 4);
static_assert(offsetof(PeFileHeader, symbol_table) == 8);
static_assert(offsetof(PeFileHeader, symbol_count) == 12);
static_assert(offsetof(PeFileHeader, optional_header_size) == 16);
static_assert(offsetof(PeFileHeader, characteristics) == 18);
static_assert(sizeof(PeFileHeader) == 20);

// The part of the optional header that PE32 and PE32+ share. PE32 keeps BaseOfData and a 32-bit
// ImageBase where PE32+ keeps a 64-bit ImageBase.
struct PeOptionalHead {
  uint8_t magic[2];
  uint8_t linker_version[2];
  uint8_t code_size[4];
  uint8_t initialized_data_size[4];
  uint8_t uninitialized_data_size[4];
  uint8_t entry_point[4];
  uint8_t code_base[4];
  uint8_t image_base[8];
  uint8_t section_alignment[4];
  uint8_t file_alignment[4];
  uint8_t system_version[4];
  uint8_t image_version[4];
  uint8_t subsystem_version[4];
  uint8_t win32_version[4];
  uint8_t image_size[4];
  uint8_t headers_size[4];
  uint8_t checksum[4];
  uint8_t subsystem[2];
  uint8_t dll_characteristics[2];
};
static_assert(offsetof(PeOptionalHead, initialized_data_size) == 8);
static_assert(offsetof(PeOptionalHead, section_alignment) == 32);
static_assert(offsetof(PeOptionalHead, file_alignment) == 36);
static_assert(offsetof(PeOptionalHead, image_size) == 56);
static_assert(offsetof(PeOptionalHead, checksum) == 64);
static_assert(offsetof(PeOptionalHead, dll_characteristics) == 70);
static_assert(sizeof(PeOptionalHead) == 72);

constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
// Where NumberOfRvaAndSizes lies in the optional header; the directory follows it.
constexpr size_t kPe32DirectoryCountField = 92;
constexpr size_t kPe32PlusDirectoryCountField = 108;
constexpr size_t kPeDirectoryEntrySize = 8;

struct PeSectionHeader {
  uint8_t name[8];
  uint8_t virtual_size[4];
  uint8_t virtual_address[4];
  uint8_t raw_size[4];    // SizeOfRawData
  uint8_t raw_offset[4];  // PointerToRawData
  uint8_t relocations[4];
  uint8_t line_numbers[4];
  uint8_t relocation_count[2];
  uint8_t line_number_count[2];
  uint8_t characteristics[4];
};
static_assert(offsetof(PeSectionHeader, virtual_size) == 8);
static_assert(offsetof(PeSectionHeader, virtual_address) == 12);
static_assert(offsetof(PeSectionHeader, raw_size) == 16);
static_assert(offsetof(PeSectionHeader, raw_offset) == 20);
static_assert(offsetof(PeSectionHeader, characteristics) == 36);
static_assert(sizeof(PeSectionHeader) == 40);

// Characteristics bit of a section that holds initialized data.
constexpr uint32_t kSectionInitializedData = 0x40;

// The data directory's entries by index.
enum class PeDirectory : uint32_t {
  kResource = 2,
  kSecurity = 4,  // the certificate table; its address is a file offset, not a memory address
  kBaseRelocation = 5,
  kDebug = 6,
  kDelayImport = 13,
};

struct PeDirectoryEntry {
  size_t offset = 0;  // of the entry in the file
  uint32_t address = 0;
  uint32_t size = 0;
};

struct PeSection {
  size_t header_offset = 0;  // of its entry in the section table
  uint32_t virtual_size = 0;
  uint32_t virtual_address = 0;
  uint32_t raw_size = 0;
  uint32_t raw_offset = 0;
  uint32_t characteristics = 0;
  // The section's size in memory: VirtualSize, or SizeOfRawData where a linker left it 0.
  uint64_t memory_size() const { return virtual_size != 0 ? virtual_size : raw_size; }
  uint64_t raw_end() const { return uint64_t{raw_offset} + raw_size; }
};

// Where an image keeps its resources. setup-pack writes them anew in every installer, and they
// grow; they can grow without moving any code or data only when their section is the image's
// last, in memory and in the file, and the resource directory starts it.
struct PeResources {
  uint32_t address = 0;           // of the resource directory
  std::optional<size_t> section;  // whose file data holds the directory; none when none does
  bool growable = false;          // the section is last and the directory starts it
};

struct PeLayout {
  uint16_t magic = 0;  // kPe32Magic or kPe32PlusMagic
  // The COFF header's fields.
  uint32_t time_stamp = 0;
  uint32_t symbol_table = 0;
  uint32_t symbol_count = 0;
  uint16_t characteristics = 0;
  // The optional header's fields.
  uint16_t dll_characteristics = 0;
  uint32_t file_alignment = 0;
  uint32_t section_alignment = 0;
  uint32_t image_size = 0;
  // Where the fields that placing a package rewrites lie in the file.
  size_t checksum_offset = 0;
  size_t initialized_data_offset = 0;  // the SizeOfInitializedData field
  size_t symbol_table_offset = 0;      // the PointerToSymbolTable field
  size_t image_size_offset = 0;        // the SizeOfImage field
  std::vector<PeDirectoryEntry> directory;
  std::vector<PeSection> sections;

  // The directory's entry `which`; none when the directory is too short for it.
  std::optional<PeDirectoryEntry> Entry(PeDirectory which) const;
  // Where the sections' file data ends: a shorter file is cut short.
  uint64_t raw_end() const;
  // Where the whole file ends: after the sections' data, or after the certificate table of a
  // signed image, which signing tools append after them.
  uint64_t WholeFileSize() const;

  // The section whose file data holds `file_offset`; none when no section's does.
  std::optional<size_t> SectionHolding(uint64_t file_offset) const;
  // The section whose file data, once loaded, holds the memory address `address`; none when no
  // section's does.
  std::optional<size_t> SectionHoldingAddress(uint32_t address) const;
  // Whether the section is the image's last in memory and in the file: no section starts after
  // it in memory, and no section's file data starts after its own or ends later.
  bool IsLastSection(size_t index) const;
  // Where the resource entry points; none when the image has no resources (no entry, or an
  // empty one).
  std::optional<PeResources> Resources() const;
};

// Whether `head`, the first `head_size` bytes of a file, holds "PE\0\0" where its e_lfanew
// points. Says nothing about "MZ".
bool HasPeSignature(const uint8_t* head, size_t head_size);
// A PE image's start: "MZ", and the PE signature where e_lfanew points.
bool IsPeImage(const uint8_t* head, size_t head_size);

enum class PeHeaders {
  kRead,
  kNoPeImage,   // no "MZ", no PE signature, or an optional header of neither magic
  kBeyondHead,  // a PE image whose headers reach beyond the bytes given
};

// The layout of a PE image from its first `head_size` bytes, into `layout` when kRead.
PeHeaders ReadPeLayout(const uint8_t* head, size_t head_size, PeLayout& layout);

}  // namespace format
