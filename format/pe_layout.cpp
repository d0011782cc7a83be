/*
 * Parses the headers of a PE image from a buffer holding the start of a file. ReadPeLayout first
 * checks "MZ" and the signature, then checks each header's extent against head_size before reading
 * it. Only then does it copy fields, the data directory and the section table into a PeLayout.
 * Entry, raw_end and WholeFileSize then answer from those parsed vectors without touching the file
 * again.
 */
#include "format/pe_layout.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "format/little_endian.h"

namespace format {

bool HasPeSignature(const uint8_t* head, size_t head_size) {
  // e_lfanew itself takes four bytes at 0x3C, so a shorter head cannot even say where the
  // signature lies.
  if (head_size < kPeSignaturePointer + 4) return false;
  const size_t signature = ReadLittleEndian32(head + kPeSignaturePointer);
  // The first test keeps the subtraction from wrapping. For example, e_lfanew 0x80 in a 4096-byte
  // head leaves 3968 bytes, enough for the 4-byte signature.
  return signature <= head_size && head_size - signature >= sizeof kPeSignature &&
         std::equal(std::begin(kPeSignature), std::end(kPeSignature), head + signature);
}

bool IsPeImage(const uint8_t* head, size_t head_size) {
  return head_size >= 2 && head[0] == 'M' && head[1] == 'Z' && HasPeSignature(head, head_size);
}

PeHeaders ReadPeLayout(const uint8_t* head, size_t head_size, PeLayout& layout) {
  if (!IsPeImage(head, head_size)) return PeHeaders::kNoPeImage;
  // With e_lfanew 0x80, the COFF header starts at 0x84 and the optional header at 0x98, 20 bytes
  // later.
  const size_t file_header = ReadLittleEndian32(head + kPeSignaturePointer) + sizeof kPeSignature;
  const size_t optional = file_header + sizeof(PeFileHeader);
  if (optional + 2 > head_size) return PeHeaders::kBeyondHead;  // up to the magic
  const uint8_t* const coff = head + file_header;
  const uint16_t magic = ReadLittleEndian16(head + optional);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) return PeHeaders::kNoPeImage;
  const size_t count_field =
      optional + (magic == kPe32Magic ? kPe32DirectoryCountField : kPe32PlusDirectoryCountField);
  // NumberOfRvaAndSizes must itself fit. For PE32 at 0x98 it lies at 0xF4, so the head must reach
  // 0xF8.
  if (count_field + 4 > head_size) return PeHeaders::kBeyondHead;
  const size_t table =
      optional + ReadLittleEndian16(coff + offsetof(PeFileHeader, optional_header_size));
  // At most 65535 sections of 40 bytes, so the product below cannot overflow size_t.
  const size_t count = ReadLittleEndian16(coff + offsetof(PeFileHeader, section_count));
  // The section table follows the optional header, so the directory lies in the head too.
  if (table + count * sizeof(PeSectionHeader) > head_size) return PeHeaders::kBeyondHead;

  // Every failure has returned by here, so `layout` is written only on kRead and is left as it was
  // otherwise.
  PeLayout read;
  read.magic = magic;
  read.time_stamp = ReadLittleEndian32(coff + offsetof(PeFileHeader, time_stamp));
  read.symbol_table = ReadLittleEndian32(coff + offsetof(PeFileHeader, symbol_table));
  read.symbol_count = ReadLittleEndian32(coff + offsetof(PeFileHeader, symbol_count));
  read.characteristics = ReadLittleEndian16(coff + offsetof(PeFileHeader, characteristics));
  const uint8_t* const fields = head + optional;
  read.dll_characteristics =
      ReadLittleEndian16(fields + offsetof(PeOptionalHead, dll_characteristics));
  read.file_alignment = ReadLittleEndian32(fields + offsetof(PeOptionalHead, file_alignment));
  read.section_alignment =
      ReadLittleEndian32(fields + offsetof(PeOptionalHead, section_alignment));
  read.image_size = ReadLittleEndian32(fields + offsetof(PeOptionalHead, image_size));
  read.checksum_offset = optional + offsetof(PeOptionalHead, checksum);
  read.initialized_data_offset = optional + offsetof(PeOptionalHead, initialized_data_size);
  read.symbol_table_offset = file_header + offsetof(PeFileHeader, symbol_table);
  read.image_size_offset = optional + offsetof(PeOptionalHead, image_size);

  // As many entries as NumberOfRvaAndSizes counts and the optional header has room for.
  const size_t directory = count_field + 4;
  // With a PE32 SizeOfOptionalHeader of 224, the directory starts 96 bytes in, leaving 128 bytes,
  // room for 16 entries. A header too short for any leaves room at 0.
  const size_t room = table > directory ? (table - directory) / kPeDirectoryEntrySize : 0;
  read.directory = std::vector<PeDirectoryEntry>(
      std::min<size_t>(ReadLittleEndian32(head + count_field), room));
  for (size_t index = 0; index < read.directory.size(); ++index) {
    PeDirectoryEntry& entry = read.directory[index];
    entry.offset = directory + index * kPeDirectoryEntrySize;
    entry.address = ReadLittleEndian32(head + entry.offset);
    entry.size = ReadLittleEndian32(head + entry.offset + 4);
  }

  read.sections = std::vector<PeSection>(count);
  for (size_t index = 0; index < count; ++index) {
    PeSection& section = read.sections[index];
    section.header_offset = table + index * sizeof(PeSectionHeader);
    const uint8_t* const header = head + section.header_offset;
    section.virtual_size = ReadLittleEndian32(header + offsetof(PeSectionHeader, virtual_size));
    section.virtual_address =
        ReadLittleEndian32(header + offsetof(PeSectionHeader, virtual_address));
    section.raw_size = ReadLittleEndian32(header + offsetof(PeSectionHeader, raw_size));
    section.raw_offset = ReadLittleEndian32(header + offsetof(PeSectionHeader, raw_offset));
    section.characteristics =
        ReadLittleEndian32(header + offsetof(PeSectionHeader, characteristics));
  }
  layout = std::move(read);
  return PeHeaders::kRead;
}

std::optional<PeDirectoryEntry> PeLayout::Entry(PeDirectory which) const {
  const auto index = static_cast<size_t>(which);
  // Directories shorter than the index, including an empty one, give no entry rather than reading
  // out of range.
  if (index >= directory.size()) return std::nullopt;
  return directory[index];
}

uint64_t PeLayout::raw_end() const {
  uint64_t end = 0;
  for (const PeSection& section : sections) {
    // A section without file data is skipped whatever its raw_offset says. The sum is 64-bit, so a
    // large offset plus size cannot wrap.
    if (section.raw_size != 0) end = std::max(end, section.raw_end());
  }
  return end;
}

uint64_t PeLayout::WholeFileSize() const {
  uint64_t end = raw_end();
  const std::optional<PeDirectoryEntry> certificates = Entry(PeDirectory::kSecurity);
  if (certificates && certificates->size != 0) {
    // The certificate address is a file offset. For example, sections ending at 0x5000 with a
    // 0x1000-byte table at 0x5000 give 0x6000.
    end = std::max(end, uint64_t{certificates->address} + certificates->size);
  }
  return end;
}

}  // namespace format
