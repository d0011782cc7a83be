#include "format/pe_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "format/little_endian.h"

namespace format {
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& bytes, size_t at, uint16_t value) {
  bytes.at(at) = static_cast<uint8_t>(value);
  bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

void Put32(Bytes& bytes, size_t at, uint32_t value) {
  Put16(bytes, at, static_cast<uint16_t>(value));
  Put16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// Headers written field by field at offsets worked out by hand:
//   0x000  "MZ", e_lfanew (at 0x3C) = 0x40
//   0x040  "PE\0\0"; COFF header at 0x44: 2 sections (0x46), time stamp (0x48), symbol table
//          (0x4C) and count (0x50), SizeOfOptionalHeader (0x54), characteristics (0x56)
//   0x058  optional header: magic; SectionAlignment 0x1000 (0x78), FileAlignment 0x200 (0x7C),
//          SizeOfImage 0x5000 (0x90), DllCharacteristics 0x0140 (0x9E); PE32: 16 entries
//          counted at 0xB4, the directory from 0xB8, SizeOfOptionalHeader 0xE0; PE32+: counted
//          at 0xC4, the directory from 0xC8, SizeOfOptionalHeader 0xF0
//   then   two sections: ".text" at address 0x1000, file data 0x400 to 0x600 (initialized
//          data); ".rsrc" at 0x3000, file data 0x600 to 0x800
// The resource entry points at ".rsrc" (0x3000, 0x180 bytes); the security entry holds a
// certificate table of 0x300 bytes at file offset 0x800.
struct HandMade {
  Bytes bytes;
  size_t directory = 0;      // file offset of the first entry
  size_t section_table = 0;  // file offset of the first section header
};

HandMade HandMadeHeaders(uint16_t magic) {
  HandMade made;
  made.bytes.assign(0x400, 0);
  Bytes& b = made.bytes;
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, 0x40);
  b[0x40] = 'P';
  b[0x41] = 'E';
  Put16(b, 0x46, 2);
  Put32(b, 0x48, 0x12345678);
  Put32(b, 0x4C, 0x2000);
  Put32(b, 0x50, 7);
  Put16(b, 0x56, 0x0102);
  Put16(b, 0x58, magic);
  Put32(b, 0x78, 0x1000);
  Put32(b, 0x7C, 0x200);
  Put32(b, 0x90, 0x5000);
  Put16(b, 0x9E, 0x0140);
  const bool plus = magic == kPe32PlusMagic;
  Put32(b, plus ? 0xC4 : 0xB4, 16);
  made.directory = plus ? 0xC8 : 0xB8;
  Put16(b, 0x54, plus ? 0xF0 : 0xE0);
  made.section_table = plus ? 0x148 : 0x138;
  Put32(b, made.directory + 2 * 8, 0x3000);
  Put32(b, made.directory + 2 * 8 + 4, 0x180);
  Put32(b, made.directory + 4 * 8, 0x800);
  Put32(b, made.directory + 4 * 8 + 4, 0x300);
  const size_t text = made.section_table;
  Put32(b, text + 8, 0x1F0);
  Put32(b, text + 12, 0x1000);
  Put32(b, text + 16, 0x200);
  Put32(b, text + 20, 0x400);
  Put32(b, text + 36, kSectionInitializedData);
  const size_t rsrc = made.section_table + 40;
  Put32(b, rsrc + 8, 0x180);
  Put32(b, rsrc + 12, 0x3000);
  Put32(b, rsrc + 16, 0x200);
  Put32(b, rsrc + 20, 0x600);
  return made;
}

TEST(PeLayoutTest, ReadsTheHeadersOfBothKinds) {
  for (const uint16_t magic : {kPe32Magic, kPe32PlusMagic}) {
    SCOPED_TRACE(magic == kPe32Magic ? "PE32" : "PE32+");
    const HandMade made = HandMadeHeaders(magic);
    PeLayout layout;
    ASSERT_EQ(ReadPeLayout(made.bytes.data(), made.bytes.size(), layout), PeHeaders::kRead);
    EXPECT_EQ(layout.magic, magic);
    EXPECT_EQ(layout.time_stamp, 0x12345678u);
    EXPECT_EQ(layout.symbol_table, 0x2000u);
    EXPECT_EQ(layout.symbol_count, 7u);
    EXPECT_EQ(layout.characteristics, 0x0102u);
    EXPECT_EQ(layout.dll_characteristics, 0x0140u);
    EXPECT_EQ(layout.section_alignment, 0x1000u);
    EXPECT_EQ(layout.file_alignment, 0x200u);
    EXPECT_EQ(layout.image_size, 0x5000u);
    EXPECT_EQ(layout.checksum_offset, 0x98u);
    EXPECT_EQ(layout.initialized_data_offset, 0x60u);
    EXPECT_EQ(layout.symbol_table_offset, 0x4Cu);
    EXPECT_EQ(layout.image_size_offset, 0x90u);
    EXPECT_EQ(layout.directory.size(), 16u);

    const std::optional<PeDirectoryEntry> resources = layout.Entry(PeDirectory::kResource);
    ASSERT_TRUE(resources.has_value());
    EXPECT_EQ(resources->offset, made.directory + 16);
    EXPECT_EQ(resources->address, 0x3000u);
    EXPECT_EQ(resources->size, 0x180u);
    const std::optional<PeDirectoryEntry> certificates = layout.Entry(PeDirectory::kSecurity);
    ASSERT_TRUE(certificates.has_value());
    EXPECT_EQ(certificates->offset, made.directory + 32);

    ASSERT_EQ(layout.sections.size(), 2u);
    const PeSection& text = layout.sections[0];
    EXPECT_EQ(text.header_offset, made.section_table);
    EXPECT_EQ(text.virtual_size, 0x1F0u);
    EXPECT_EQ(text.virtual_address, 0x1000u);
    EXPECT_EQ(text.raw_size, 0x200u);
    EXPECT_EQ(text.raw_offset, 0x400u);
    EXPECT_EQ(text.characteristics, kSectionInitializedData);
    EXPECT_EQ(layout.sections[1].header_offset, made.section_table + 40);
    EXPECT_EQ(layout.raw_end(), 0x800u);
    EXPECT_EQ(layout.WholeFileSize(), 0xB00u);
  }
}

// What the installer's damage check and setup-pack conclude from headers that are not whole or
// not those of a program.
TEST(PeLayoutTest, TellsOtherBytesAndShortHeadsApart) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
    size_t head_size;
    PeHeaders expected;
    bool pe_image;  // "MZ" and the PE signature
  };
  const Case cases[] = {
      {"whole", [](Bytes&) {}, 0x400, PeHeaders::kRead, true},
      {"no MZ", [](Bytes& b) { b[0] = 'Z'; }, 0x400, PeHeaders::kNoPeImage, false},
      {"no PE signature", [](Bytes& b) { b[0x41] = 'X'; }, 0x400, PeHeaders::kNoPeImage, false},
      {"e_lfanew beyond the head", [](Bytes& b) { Put32(b, 0x3C, 0x3FE); }, 0x400,
       PeHeaders::kNoPeImage, false},
      {"a magic of neither kind", [](Bytes& b) { Put16(b, 0x58, 0x107); }, 0x400,
       PeHeaders::kNoPeImage, true},
      {"too short for e_lfanew", [](Bytes&) {}, 0x3F, PeHeaders::kNoPeImage, false},
      {"cut in the optional header", [](Bytes&) {}, 0xA0, PeHeaders::kBeyondHead, true},
      {"cut in the section table", [](Bytes&) {}, 0x15F, PeHeaders::kBeyondHead, true},
      {"the section table whole", [](Bytes&) {}, 0x188, PeHeaders::kRead, true},
      {"more sections than the head holds", [](Bytes& b) { Put16(b, 0x46, 40); }, 0x400,
       PeHeaders::kBeyondHead, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    HandMade made = HandMadeHeaders(kPe32Magic);
    row.change(made.bytes);
    PeLayout layout;
    EXPECT_EQ(ReadPeLayout(made.bytes.data(), row.head_size, layout), row.expected);
    EXPECT_EQ(IsPeImage(made.bytes.data(), row.head_size), row.pe_image);
  }
}

// The directory holds as many entries as NumberOfRvaAndSizes counts and SizeOfOptionalHeader
// leaves room for; an entry it does not hold is absent, and a missing certificate table asks for
// nothing beyond the sections.
TEST(PeLayoutTest, ADirectoryEndsWhereItsCountOrItsHeaderEnds) {
  struct Case {
    const char* name;
    uint32_t count;
    uint16_t optional_header_size;
    size_t entries;
  };
  const Case cases[] = {
      {"sixteen entries", 16, 0xE0, 16},
      {"a count of four: no security entry", 4, 0xE0, 4},
      {"a header with room for three and a half", 16, 0x60 + 3 * 8 + 4, 3},
      {"a header that ends before the directory", 16, 0x40, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    HandMade made = HandMadeHeaders(kPe32Magic);
    Put32(made.bytes, 0xB4, row.count);
    Put16(made.bytes, 0x54, row.optional_header_size);
    // The section table moves with the optional header's end.
    const size_t table = 0x58 + row.optional_header_size;
    for (size_t at = 0; at < 80; ++at) made.bytes[table + at] = made.bytes[0x138 + at];
    PeLayout layout;
    ASSERT_EQ(ReadPeLayout(made.bytes.data(), made.bytes.size(), layout), PeHeaders::kRead);
    EXPECT_EQ(layout.directory.size(), row.entries);
    EXPECT_EQ(layout.Entry(PeDirectory::kResource).has_value(), row.entries > 2);
    EXPECT_EQ(layout.Entry(PeDirectory::kSecurity).has_value(), row.entries > 4);
    EXPECT_EQ(layout.WholeFileSize(), row.entries > 4 ? 0xB00u : 0x800u);
    ASSERT_EQ(layout.sections.size(), 2u);
    EXPECT_EQ(layout.sections[1].raw_offset, 0x600u);
  }
}

// setup-pack grows the resources only where nothing else has to move.
TEST(PeLayoutTest, FindsTheResourcesAndWhetherTheyCanGrow) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
    bool present;
    std::optional<size_t> section;
    bool growable;
  };
  constexpr size_t kEntry = 0xB8 + 2 * 8;  // the resource entry of the PE32 headers
  constexpr size_t kText = 0x138;          // the first section header
  const Case cases[] = {
      {"at the start of the last section", [](Bytes&) {}, true, 1, true},
      {"inside the last section", [](Bytes& b) { Put32(b, kEntry, 0x3010); }, true, 1, false},
      {"in the first section", [](Bytes& b) { Put32(b, kEntry, 0x1000); }, true, 0, false},
      {"the first section's data after the last's in the file",
       [](Bytes& b) { Put32(b, kText + 20, 0x800); }, true, 1, false},
      {"in no section's file data", [](Bytes& b) { Put32(b, kEntry, 0x3200); }, true,
       std::nullopt, false},
      {"an empty entry", [](Bytes& b) { Put32(b, kEntry + 4, 0); }, false, std::nullopt, false},
      {"no entry", [](Bytes& b) { Put32(b, 0xB4, 2); }, false, std::nullopt, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    HandMade made = HandMadeHeaders(kPe32Magic);
    row.change(made.bytes);
    PeLayout layout;
    ASSERT_EQ(ReadPeLayout(made.bytes.data(), made.bytes.size(), layout), PeHeaders::kRead);
    const std::optional<PeResources> resources = layout.Resources();
    ASSERT_EQ(resources.has_value(), row.present);
    if (!resources) continue;
    EXPECT_EQ(resources->address, ReadLittleEndian32(made.bytes.data() + kEntry));
    EXPECT_EQ(resources->section, row.section);
    EXPECT_EQ(resources->growable, row.growable);
  }
}

PeSection Section(uint32_t address, uint32_t raw_offset, uint32_t raw_size) {
  PeSection section;
  section.virtual_address = address;
  section.virtual_size = raw_size;
  section.raw_offset = raw_offset;
  section.raw_size = raw_size;
  return section;
}

// setup-pack grows the resources only in the image's last section, and the template checks ask
// the same of the built template.
TEST(PeLayoutTest, TheLastSectionIsLastInMemoryAndInTheFile) {
  struct Case {
    const char* name;
    std::vector<PeSection> sections;
    std::vector<bool> last;  // per section
  };
  const Case cases[] = {
      {"last in both", {Section(0x1000, 0x400, 0x200), Section(0x3000, 0x600, 0x200)},
       {false, true}},
      {"later in memory, earlier in the file",
       {Section(0x1000, 0x600, 0x200), Section(0x3000, 0x400, 0x200)}, {false, false}},
      {"memory without file data after it",
       {Section(0x1000, 0x400, 0x200), Section(0x3000, 0, 0)}, {false, false}},
      {"memory without file data before it",
       {Section(0x1000, 0, 0), Section(0x3000, 0x400, 0x200)}, {false, true}},
      {"one section", {Section(0x1000, 0x400, 0x200)}, {true}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    PeLayout layout;
    layout.sections = row.sections;
    for (size_t index = 0; index < row.sections.size(); ++index) {
      SCOPED_TRACE(index);
      EXPECT_EQ(layout.IsLastSection(index), row.last[index]);
    }
  }
}

TEST(PeLayoutTest, FindsTheSectionHoldingAFileOffsetOrAnAddress) {
  PeLayout layout;
  layout.sections = {Section(0x1000, 0x400, 0x200), Section(0x3000, 0x600, 0x200)};
  layout.sections[1].virtual_size = 0x1000;  // memory beyond its file data
  struct Case {
    const char* name;
    uint64_t value;
    std::optional<size_t> by_offset;
    std::optional<size_t> by_address;
  };
  const Case cases[] = {
      {"before every section", 0x3FF, std::nullopt, std::nullopt},
      {"a section's first byte", 0x400, 0, std::nullopt},
      {"its last byte", 0x5FF, 0, std::nullopt},
      {"the next one's first", 0x600, 1, std::nullopt},
      {"after the file data", 0x800, std::nullopt, std::nullopt},
      {"an address at a section's start", 0x1000, std::nullopt, 0},
      {"an address in its file data", 0x11FF, std::nullopt, 0},
      {"an address beyond its file data", 0x1200, std::nullopt, std::nullopt},
      {"an address in memory the file does not fill", 0x3200, std::nullopt, std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(layout.SectionHolding(row.value), row.by_offset);
    EXPECT_EQ(layout.SectionHoldingAddress(static_cast<uint32_t>(row.value)), row.by_address);
  }
}

}  // namespace
}  // namespace format
