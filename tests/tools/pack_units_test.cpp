// The pieces of setup-pack with the most rules, tested directly: the key option, the archive
// walk's endings and the search of a file for its markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "format/little_endian.h"
#include "format/package_block.h"
#include "format/settings_record.h"
#include "tools/setup-pack/base/tool_error.h"
#include "tools/setup-pack/commands/archive_walk.h"
#include "tools/setup-pack/commands/command_line.h"
#include "tools/setup-pack/image/package_image.h"

namespace setup_pack {
namespace {

TEST(ParseKeyTest, TakesDecimalAndHexadecimal32BitNumbers) {
  struct Case {
    const char* text;
    std::optional<uint32_t> key;
  };
  const std::vector<Case> cases = {
      {"0", 0u},           {"305419896", 0x12345678u}, {"4294967295", 0xFFFFFFFFu},
      {"0x5EC7A11E", 0x5EC7A11Eu}, {"0X5ec7a11e", 0x5EC7A11Eu}, {"0xFFFFFFFF", 0xFFFFFFFFu},
      {"", std::nullopt},  {"0x", std::nullopt},      {"-1", std::nullopt},
      {"+1", std::nullopt}, {" 1", std::nullopt},     {"12a", std::nullopt},
      {"4294967296", std::nullopt}, {"0x100000000", std::nullopt}, {"0x-1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.key) {
      EXPECT_EQ(ParseKey(c.text), *c.key);
    } else {
      EXPECT_THROW(ParseKey(c.text), ToolError);
    }
  }
}

// Archives worked out by hand: a header of 272 zero bytes unscrambles to the header key itself,
// whose size field (key bytes 260 to 263: 0x9D 0xA1 0xA6 0xAC) is negative.
TEST(ArchiveWalkTest, TellsACleanEndFromADamagedOne) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    format::WalkEnd end;
    int64_t end_value;
  };
  std::vector<uint8_t> zero_header_then_data(273, 0);
  zero_header_then_data.back() = 1;
  const std::vector<Case> cases = {
      {"empty", {}, format::WalkEnd::kClean, 0},
      {"zeros only, as in a package block's area", std::vector<uint8_t>(1000, 0), format::WalkEnd::kClean,
       0},
      {"zero header with data after it", zero_header_then_data, format::WalkEnd::kNegativeSize,
       -1398365795},
      {"less than a header", std::vector<uint8_t>(100, 0xFF), format::WalkEnd::kCutHeader, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const format::ArchiveWalk walk = format::WalkArchive(c.bytes.data(), c.bytes.size());
    EXPECT_TRUE(walk.entries.empty());
    EXPECT_EQ(walk.end, c.end);
    EXPECT_EQ(walk.end_value, c.end_value);
    EXPECT_EQ(walk.end_offset, 0u);
    EXPECT_EQ(walk.clean(), WalkProblem(walk, c.bytes.size()).empty());
  }
}

// The scan tests 64 positions at a time. A marker sits at every 4 KiB boundary of 2 MiB of
// random letters, in one of seven placements taken in turn (ending right at the boundary,
// crossing it, or starting on it), and one more ends the data: each must be found exactly once.
TEST(PackageImageTest, MarkerScanFindsMarkersAcrossItsSteps) {
  std::vector<uint8_t> bytes(size_t{2} << 20);
  uint32_t x = 12345;
  for (uint8_t& byte : bytes) {
    x = x * 1103515245u + 12345u;
    byte = static_cast<uint8_t>('a' + (x >> 16) % 26);
  }
  struct Placement {
    bool package_block;
    size_t before_boundary;
  };
  const Placement placements[] = {{true, 11}, {true, 10}, {true, 1}, {true, 0},
                                  {false, 16}, {false, 15}, {false, 1}};
  MarkerOffsets expected;
  for (size_t boundary = 4096; boundary + 16 < bytes.size(); boundary += 4096) {
    const Placement& placement = placements[boundary / 4096 % 7];
    const uint8_t* marker =
        placement.package_block ? format::kPackageMarker : format::kSettingsMarker;
    const size_t size =
        placement.package_block ? format::kMarkerFieldSize : format::kSettingsMarkerSize;
    const size_t at = boundary - placement.before_boundary;
    std::copy(marker, marker + size, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    (placement.package_block ? expected.package_blocks : expected.settings_records).push_back(at);
  }
  const size_t last = bytes.size() - format::kSettingsMarkerSize;
  std::copy(format::kSettingsMarker, format::kSettingsMarker + format::kSettingsMarkerSize,
            bytes.begin() + static_cast<std::ptrdiff_t>(last));
  expected.settings_records.push_back(last);
  const MarkerOffsets found = FindMarkers(bytes.data(), bytes.size());
  EXPECT_EQ(found.package_blocks, expected.package_blocks);
  EXPECT_EQ(found.settings_records, expected.settings_records);
}

// The block is the first marker with a capacity behind it and room for the whole block; the
// markers inside its archive area are not searched for, those before and after it are. A block
// of 8 KiB shows it as well as an installer's.
TEST(PackageImageTest, MarkersAreSoughtOutsideTheBlocksArchiveArea) {
  constexpr uint32_t kCapacity = 8 << 10;
  const size_t block_size = format::kPackageHeadSize + kCapacity;
  const auto place = [](std::vector<uint8_t>& bytes, size_t at, bool package_block) {
    const uint8_t* marker = package_block ? format::kPackageMarker : format::kSettingsMarker;
    const size_t size = package_block ? format::kMarkerFieldSize : format::kSettingsMarkerSize;
    std::copy(marker, marker + size, bytes.begin() + static_cast<std::ptrdiff_t>(at));
  };
  std::vector<uint8_t> image(1000 + block_size + 1000, 'x');
  place(image, 100, true);   // a marker without the capacity: no block
  place(image, 500, false);  // the settings record
  place(image, 1000, true);  // the block
  format::WriteLittleEndian32(image.data() + 1000 + 11, kCapacity);
  place(image, 1000 + 56 + 5000, true);    // inside the archive area
  place(image, 1000 + 56 + 6000, false);   // inside the archive area
  place(image, 1000 + block_size + 10, false);  // after the block
  const std::optional<BlockLocation> block = FindPackageBlock(image.data(), image.size(), nullptr);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->offset, 1000u);
  EXPECT_EQ(block->stored, block_size);
  const MarkerOffsets outside = FindMarkersOutsideTheArea(image.data(), image.size(), nullptr);
  EXPECT_EQ(outside.package_blocks, (std::vector<size_t>{100, 1000}));
  EXPECT_EQ(outside.settings_records, (std::vector<size_t>{500, 1000 + block_size + 10}));
  // The same block cut one byte short is no block: then every marker counts.
  image.resize(1000 + block_size - 1);
  EXPECT_FALSE(FindPackageBlock(image.data(), image.size(), nullptr));
  EXPECT_EQ(FindMarkersOutsideTheArea(image.data(), image.size(), nullptr).package_blocks,
            (std::vector<size_t>{100, 1000, 1000 + 56 + 5000}));
}

// A block is as large as its head says, up to an installer's 18,000,000 bytes, whether the file
// stores it whole or the memory of its section holds it.
TEST(PackageImageTest, ABlockIsAsLargeAsItsHeadSays) {
  const auto image_of = [](uint32_t capacity, size_t size) {
    std::vector<uint8_t> image(size, 'x');
    std::copy(std::begin(format::kPackageMarker), std::end(format::kPackageMarker),
              image.begin() + 100);
    format::WriteLittleEndian32(image.data() + 100 + 11, capacity);
    return image;
  };
  // One section holding the whole file, whose memory holds `memory` bytes.
  const auto section_of = [](size_t file_size, uint32_t memory) {
    format::PeLayout pe;
    format::PeSection section;
    section.raw_size = static_cast<uint32_t>(file_size);
    section.virtual_size = memory;
    pe.sections.push_back(section);
    return pe;
  };
  constexpr auto kInstallers = static_cast<uint32_t>(format::kArchiveCapacity);
  constexpr size_t kHead = format::kPackageHeadSize;
  struct Case {
    const char* name;
    uint32_t capacity;
    size_t file_size;
    std::optional<uint32_t> section_memory;  // none: no PE image
    std::optional<size_t> stored;            // none: no block
  };
  const std::vector<Case> cases = {
      {"a small block stored whole", 5000, 100 + kHead + 5000 + 7, std::nullopt,
       kHead + 5000},
      {"a block the file cuts short", 5000, 100 + kHead + 4999, std::nullopt, std::nullopt},
      {"a capacity of nothing", 0, 100 + kHead + 100, std::nullopt, std::nullopt},
      {"an installer's block in its section's memory", kInstallers, 2000,
       100 + kHead + kInstallers, 2000 - 100},
      {"a section whose memory ends before the block does", kInstallers, 2000,
       100 + kHead + kInstallers - 1, std::nullopt},
      {"a capacity over an installer's", kInstallers + 1, 2000, 0xFFFFFFFFu, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> image = image_of(c.capacity, c.file_size);
    const std::optional<format::PeLayout> pe =
        c.section_memory ? std::optional<format::PeLayout>(section_of(c.file_size, *c.section_memory))
                         : std::nullopt;
    const std::optional<BlockLocation> block =
        FindPackageBlock(image.data(), image.size(), pe ? &*pe : nullptr);
    ASSERT_EQ(block.has_value(), c.stored.has_value());
    if (!block) continue;
    EXPECT_EQ(block->offset, 100u);
    EXPECT_EQ(block->capacity, c.capacity);
    EXPECT_EQ(block->size(), kHead + c.capacity);
    EXPECT_EQ(block->stored, *c.stored);
  }
}

}  // namespace
}  // namespace setup_pack
