// The formats setup-pack writes into an installer's resources, tested directly: the resource
// directory, the version information and icons. Each has a byte vector worked out by hand, so
// that the writer and the reader cannot agree on a mistake, and a table of damaged inputs that
// the readers refuse with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/icon_fixture.h"
#include "tools/setup-pack/base/tool_error.h"
#include "tools/setup-pack/image/icon_file.h"
#include "tools/setup-pack/image/resource_directory.h"
#include "tools/setup-pack/image/version_resource.h"

namespace setup_pack {
namespace {

// Little-endian 16-bit words.
std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
  // Each word is written low byte first, so Words({24, 0x8000}) gives 18 00 00 80, which a reader
  // takes as the 32-bit value 0x80000018.
  std::vector<uint8_t> bytes;
  for (const uint16_t word : words) {
    // The cast keeps the low 8 bits. The shift then supplies the high byte, so 0x0409 becomes 09
    // 04.
    bytes.push_back(static_cast<uint8_t>(word));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
  }
  return bytes;
}

// UTF-16 text with its terminator.
std::vector<uint8_t> Text(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  // Two zero bytes end the text. Text(u"A") is four bytes, 41 00 00 00, and the hand-counted
  // lengths in the version blocks include them.
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Parts are appended in the order given, so the expected vectors below read top to bottom as the
// bytes lie.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> bytes;
  for (const std::vector<uint8_t>& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

std::vector<uint8_t> Zeros(size_t count) { return std::vector<uint8_t>(count, 0); }

// The data is the string's bytes with no terminator, so "abc" is 3 bytes, matching the size in
// kOneResource's data entry. The member after the language is always set to 0.
Resource Make(ResourceKey type, ResourceKey name, uint16_t language, std::string data) {
  return Resource{std::move(type), std::move(name), language, 0,
                  std::vector<uint8_t>(data.begin(), data.end())};
}

// The key has no id, only the name. Only() and the lambdas below match on .id, so they never find
// a named key.
ResourceKey Named(const std::u16string& name) { return ResourceKey{std::nullopt, name}; }

// --- The resource directory -----------------------------------------------------------------

// One manifest ("abc") at address 0x5000: three tables of one entry each (24 bytes apiece), the
// data entry, then the data at the next 8-byte boundary.
const std::vector<uint8_t> kOneResource = Join({
    // root table @0: 0 named, 1 id entry; type 24 -> table @24
    Zeros(12), Words({0, 1}), Words({24, 0}), Words({24, 0x8000}),
    // type table @24: name 1 -> table @48
    Zeros(12), Words({0, 1}), Words({1, 0}), Words({48, 0x8000}),
    // name table @48: language 0x0409 -> data entry @72
    Zeros(12), Words({0, 1}), Words({0x0409, 0}), Words({72, 0}),
    // data entry @72: address 0x5000 + 88, 3 bytes, code page 0
    Words({0x5058, 0}), Words({3, 0}), Zeros(8),
    // data @88
    {'a', 'b', 'c'},
});

// A type named "A" (id 1, language 0x0409, "xy"): the name follows the data entry, and the
// data waits for the next 8-byte boundary after it.
const std::vector<uint8_t> kNamedType = Join({
    // root table @0: 1 named entry, the name at 88 -> table @24
    Zeros(12), Words({1, 0}), Words({88, 0x8000}), Words({24, 0x8000}),
    Zeros(12), Words({0, 1}), Words({1, 0}), Words({48, 0x8000}),
    Zeros(12), Words({0, 1}), Words({0x0409, 0}), Words({72, 0}),
    // data entry @72: address 0x5000 + 96, 2 bytes
    Words({0x5060, 0}), Words({2, 0}), Zeros(8),
    // name @88: 1 unit, "A"; zeros to 96
    Words({1, 'A'}), Zeros(4),
    {'x', 'y'},
});

TEST(ResourceDirectoryTest, WritesAndReadsTheDirectoryWorkedOutByHand) {
  const std::vector<Resource> named = {Make(Named(u"A"), ResourceKey::Id(1), 0x0409, "xy")};
  // The writer is given base 0x5000 and must produce the hand-made bytes exactly. Each data entry
  // holds the base plus the data's offset: 0x5000 + 96 = 0x5060 here. That offset is 96 because
  // the one-unit name at 88 takes 4 bytes and the next 8-byte boundary is 96.
  EXPECT_EQ(WriteResourceDirectory(named, 0x5000), kNamedType);
  // The reader is given the same base and subtracts it from each data address. Any other base
  // would move the data outside the bytes.
  const std::vector<Resource> named_read =
      ReadResourceDirectory(kNamedType.data(), kNamedType.size(), 0x5000);
  ASSERT_EQ(named_read.size(), 1u);
  EXPECT_EQ(named_read[0].type, Named(u"A"));
  EXPECT_EQ(named_read[0].data, std::vector<uint8_t>({'x', 'y'}));

  const std::vector<Resource> resources = {
      Make(ResourceKey::Id(kResourceTypeManifest), ResourceKey::Id(1), 0x0409, "abc")};
  // Here the data entry ends at 88, which is already on an 8-byte boundary, so the data sits at
  // 0x5000 + 88 = 0x5058 with no padding.
  EXPECT_EQ(WriteResourceDirectory(resources, 0x5000), kOneResource);
  const std::vector<Resource> read =
      ReadResourceDirectory(kOneResource.data(), kOneResource.size(), 0x5000);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].type, ResourceKey::Id(kResourceTypeManifest));
  EXPECT_EQ(read[0].name, ResourceKey::Id(1));
  EXPECT_EQ(read[0].language, 0x0409);
  EXPECT_EQ(read[0].data, std::vector<uint8_t>({'a', 'b', 'c'}));
}

// Types, names and languages are each sorted: named keys first, then ids ascending, and languages
// ascending within a name. So "german" (0x0407) reads before "english" (0x0409).
TEST(ResourceDirectoryTest, NamesComeFirstWithoutRegardToCaseThenIdsInOrder) {
  // Given out of order: the written directory is sorted, whatever order they came in.
  const std::vector<Resource> resources = {
      Make(ResourceKey::Id(16), ResourceKey::Id(1), 0x0409, "version"),
      Make(Named(u"png"), Named(u"Logo"), 0x0409, "logo"),
      Make(ResourceKey::Id(3), ResourceKey::Id(2), 0x0409, "two"),
      Make(Named(u"DATA"), ResourceKey::Id(7), 0x0407, "german"),
      Make(Named(u"DATA"), ResourceKey::Id(7), 0x0409, "english"),
      Make(ResourceKey::Id(3), ResourceKey::Id(1), 0x0409, "one"),
      Make(Named(u"DATA"), Named(u"b"), 0x0409, "b"),
      Make(Named(u"DATA"), Named(u"A"), 0x0409, "a"),
  };
  std::vector<Resource> reversed(resources.rbegin(), resources.rend());
  const std::vector<uint8_t> bytes = WriteResourceDirectory(resources, 0x3000);
  // Writing the reversed list must give the same bytes, so the writer's output does not depend on
  // the order it was given.
  EXPECT_EQ(WriteResourceDirectory(reversed, 0x3000), bytes);

  const std::vector<Resource> read = ReadResourceDirectory(bytes.data(), bytes.size(), 0x3000);
  std::vector<std::string> order;
  // The data strings stand in for each resource's place in the read order. The reader returns them
  // in the directory's order.
  for (const Resource& resource : read) order.emplace_back(resource.data.begin(), resource.data.end());
  EXPECT_EQ(order, std::vector<std::string>({"a", "b", "german", "english", "logo", "one", "two",
                                             "version"}));
  // The root table: two named types ("DATA", "png"), then two id types (3, 16).
  EXPECT_EQ(bytes[12], 2);
  // Byte 12 is the root table's count of named entries and byte 14 its count of id entries. Each
  // is 2, and both fit in the low byte.
  EXPECT_EQ(bytes[14], 2);
}

TEST(ResourceDirectoryTest, RefusesTwoResourcesOfOneTypeNameAndLanguage) {
  const std::vector<Resource> twins = {
      Make(ResourceKey::Id(3), ResourceKey::Id(1), 0x0409, "one"),
      Make(ResourceKey::Id(3), ResourceKey::Id(1), 0x0409, "other"),
  };
  // The conflict is found at write time. The second resource's data never decides anything, since
  // the write throws first.
  EXPECT_THROW(WriteResourceDirectory(twins, 0x1000), ToolError);
}

// Two languages of one name whose data entries are one: 100 bytes of data, read twice, where
// the section holds 196 bytes.
const std::vector<uint8_t> kSharedData = Join({
    Zeros(12), Words({0, 1}), Words({24, 0}), Words({24, 0x8000}),
    Zeros(12), Words({0, 1}), Words({1, 0}), Words({48, 0x8000}),
    Zeros(12), Words({0, 2}), Words({0x0407, 0}), Words({80, 0}), Words({0x0409, 0}),
    Words({80, 0}),
    Words({0x5060, 0}), Words({100, 0}), Zeros(8),
    std::vector<uint8_t>(100, 'd'),
});

TEST(ResourceDirectoryTest, ReadingADamagedDirectoryIsRefusedWithAMessage) {
  // The lambda copies kOneResource and overwrites little-endian words from the given byte offset.
  // For example, offset 44 is the offset field of the type table's single entry (table at 24,
  // 16-byte header, id at 40, offset at 44).
  const auto patched = [](size_t offset, std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes = kOneResource;
    const std::vector<uint8_t> patch = Words(words);
    std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<ptrdiff_t>(offset));
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  // Each patch is traced against kOneResource. 44 := 0x80000000 points the type entry back at the
  // root table. 20 is the root entry's offset field. 14 is the root's id count, and 20 entries
  // need 16 + 160 bytes of a 91-byte section. 76 is the data size, and 200 bytes from 88 overrun
  // the end. 72 is the data address, and 0x4000 lies below the base 0x5000. 44 without the high
  // bit makes level two hold a data entry. 68 with the high bit makes the language level hold a
  // table. 16 with the high bit is a name offset of 200. 16 with high word 1 is the id 0x10018.
  const std::vector<Case> cases = {
      {"empty section", {}, "a directory table at offset 0 reaches beyond"},
      {"a table pointing back at the root", patched(44, {0, 0x8000}), "reached twice"},
      {"a table beyond the section", patched(20, {400, 0x8000}), "a directory table at offset 400"},
      {"more entries than the section holds", patched(14, {20}), "a directory table's entries"},
      {"data beyond the section", patched(76, {200, 0}), "a resource's data at offset 88"},
      {"data before the section", patched(72, {0x4000, 0}), "lies before the resource section"},
      {"a data entry on the second level", patched(44, {72, 0}), "not of three levels"},
      {"a table on the language level", patched(68, {24, 0x8000}), "not of three levels"},
      {"a name past the end", patched(16, {200, 0x8000}), "a name at offset 200"},
      {"an id over 16 bits", patched(16, {24, 1}), "over 16 bits"},
      {"two languages sharing 100 bytes of data", kSharedData, "share their data"},
  };
  // Every row must throw ToolError. Any other exception type escapes the catch and fails the whole
  // test, not just the row.
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    try {
      ReadResourceDirectory(row.bytes.data(), row.bytes.size(), 0x5000);
      // This is reached only when the read returned normally. The read's result is discarded.
      ADD_FAILURE() << "read without complaint";
    } catch (const ToolError& error) {
      // A substring match lets the message carry more around the checked words, such as offsets or
      // sizes.
      EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
    }
  }
}

// --- Version information ----------------------------------------------------------------------

TEST(VersionResourceTest, WritesTheBlocksWorkedOutByHand) {
  // The versions and the single string fix every length in the expected bytes. Changing them
  // changes the layout traced below.
  VersionInfo info;
  info.file_version = {1, 2, 3, 4};
  info.product_version = {5, 6, 7, 8};
  // The value "V" is two UTF-16 units with its terminator. The string block's value length is 2
  // (units), while Translation's binary value gives 4 (bytes), as the expected words show.
  info.strings = {{u"CompanyName", u"V"}};
  // VS_VERSION_INFO (256 bytes): key to 38, padding to 40, VS_FIXEDFILEINFO to 92.
  //   StringFileInfo @92 (96 bytes): key to 128.
  //     040904B0 @128 (60 bytes): key to 152.
  //       CompanyName @152 (36 bytes): key to 182, padding to 184, "V" and its terminator.
  //   VarFileInfo @188 (68 bytes): key to 218, padding to 220.
  //     Translation @220 (36 bytes): key to 250, padding to 252, 0x0409 and 1200.
  const std::vector<uint8_t> expected = Join({
      Words({256, 52, 0}), Text(u"VS_VERSION_INFO"), Zeros(2),
      Words({0x04BD, 0xFEEF, 0, 1}),         // signature, structure version 1.0
      Words({2, 1, 4, 3, 6, 5, 8, 7}),       // file 1.2.3.4, product 5.6.7.8
      Words({0x3F, 0, 0, 0, 4, 4, 1, 0}),    // flags mask, flags, VOS_NT_WINDOWS32, VFT_APP
      Zeros(12),                             // subtype, date
      Words({96, 0, 1}), Text(u"StringFileInfo"),
      Words({60, 0, 1}), Text(u"040904B0"),
      Words({36, 2, 1}), Text(u"CompanyName"), Zeros(2), Text(u"V"),
      Words({68, 0, 1}), Text(u"VarFileInfo"), Zeros(2),
      Words({36, 4, 0}), Text(u"Translation"), Zeros(2), Words({0x0409, 1200}),
  });
  // The hand-counted blocks must add up to the 256 stated in the first word. A miscount here would
  // make the writer comparison meaningless.
  ASSERT_EQ(expected.size(), 256u);
  EXPECT_EQ(VersionResourceBytes(info), expected);

  // Reading the hand-made bytes, not the writer's output, checks the reader independently of the
  // writer.
  const VersionInfo read = ReadVersionResource(expected.data(), expected.size());
  EXPECT_EQ(read.file_version, info.file_version);
  EXPECT_EQ(read.product_version, info.product_version);
  EXPECT_EQ(read.strings, info.strings);
}

TEST(VersionResourceTest, ReadsEveryStringOfTheFirstTable) {
  VersionInfo info;
  info.file_version = {2, 4, 0, 17};
  info.product_version = {2, 4, 0, 0};
  // The description holds a non-ASCII letter and a character outside the 16-bit range, which takes
  // a surrogate pair of two UTF-16 units. Both must survive the round trip unchanged.
  info.strings = {{u"CompanyName", u"Vexilor Software"},
                  {u"FileDescription", u"Vexilor Components Setup \u00e9\U0001F600"},
                  {u"OriginalFilename", u"x.exe"}};
  const std::vector<uint8_t> bytes = VersionResourceBytes(info);
  const VersionInfo read = ReadVersionResource(bytes.data(), bytes.size());
  EXPECT_EQ(read.file_version, info.file_version);
  EXPECT_EQ(read.product_version, info.product_version);
  EXPECT_EQ(read.strings, info.strings);
  // VersionString looks a key up in the read strings and returns its value.
  EXPECT_EQ(VersionString(read, u"OriginalFilename"), std::u16string(u"x.exe"));
  // A key not written gives nullopt rather than an empty string.
  EXPECT_EQ(VersionString(read, u"ProductVersion"), std::nullopt);
}

TEST(VersionResourceTest, ReadingDamagedVersionInformationIsRefusedWithAMessage) {
  VersionInfo info;
  info.strings = {{u"CompanyName", u"V"}};
  // The default versions do not change any size, so this is 256 bytes with the same offsets as the
  // hand-made layout above.
  const std::vector<uint8_t> good = VersionResourceBytes(info);
  const auto with = [&good](size_t offset, std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes = good;
    const std::vector<uint8_t> patch = Words(words);
    std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<ptrdiff_t>(offset));
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  // The patches follow that layout. 4 bytes cannot hold the 6-byte block header. 0 is the root
  // length. 6 is the first unit of the key. 40 is the fixed part's signature, zeroed. 92 is
  // StringFileInfo's length, and 200 exceeds the 164 bytes left of its 256-byte parent. 184
  // replaces "V" and its terminator with two letters.
  const std::vector<Case> cases = {
      {"cut in its head", std::vector<uint8_t>(good.begin(), good.begin() + 4), "cut short"},
      {"longer than the data", with(0, {300}), "a block of 300 bytes where 256 are left"},
      {"another key", with(6, {'X'}), "does not begin with VS_VERSION_INFO"},
      {"no fixed part", with(40, {0, 0}), "no fixed part"},
      {"a child longer than its parent", with(92, {200}), "a block of 200 bytes"},
      {"a value without its terminator", with(184, {'V', 'W'}), "has no terminator"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    try {
      ReadVersionResource(row.bytes.data(), row.bytes.size());
      ADD_FAILURE() << "read without complaint";
    } catch (const ToolError& error) {
      EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
    }
  }
}

TEST(VersionResourceTest, ParsesUpToFourNumbersAndPadsWithZeros) {
  struct Case {
    const char* text;
    std::optional<FourPartVersion> version;
  };
  // Fewer than four parts are padded with zeros, and leading zeros in a part are accepted. Each
  // part must be plain decimal digits no greater than 65535: no sign, space, hex prefix, empty
  // part or fifth part.
  const Case cases[] = {
      {"2", FourPartVersion{2, 0, 0, 0}},
      {"2.4", FourPartVersion{2, 4, 0, 0}},
      {"2.4.1", FourPartVersion{2, 4, 1, 0}},
      {"1.2.3.4", FourPartVersion{1, 2, 3, 4}},
      {"65535.0.007.65535", FourPartVersion{65535, 0, 7, 65535}},
      {"", std::nullopt},
      {"1.", std::nullopt},
      {".1", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"65536", std::nullopt},
      {"999999", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1.2a", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseVersion(row.text), row.version);
  }
  // All four parts are printed, including trailing zeros.
  EXPECT_EQ(VersionText({2, 4, 0, 17}), "2.4.0.17");
}

// --- Icons --------------------------------------------------------------------------------------

TEST(IconFileTest, ReadsEveryImageOfAnIconFile) {
  // VendorIconImages gives the four images checked below. The fourth has width and height 0 and is
  // the only PNG.
  const std::vector<uint8_t> file = testing_support::IconFileOf(testing_support::VendorIconImages());
  const Icon icon = ReadIconFile(file.data(), file.size());
  ASSERT_EQ(icon.size(), 4u);
  const int sizes[] = {16, 32, 48, 0};
  const int depths[] = {32, 32, 8, 32};
  for (size_t index = 0; index < icon.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(icon[index].width, sizes[index]);
    EXPECT_EQ(icon[index].height, sizes[index]);
    EXPECT_EQ(icon[index].bit_count, depths[index]);
    EXPECT_EQ(IsPngImage(icon[index]), index == 3);
  }
  // Writing the read icon must give back the file byte for byte, so the reader keeps each image's
  // bytes and entry fields.
  EXPECT_EQ(IconFileBytes(icon), file);
}

TEST(IconFileTest, RefusesWhatIsNoIconSayingWhy) {
  // The file is a 6-byte head (reserved, type, count), one 16-byte entry at 6 with its size at 14
  // and offset at 18, and the image from 22.
  const std::vector<uint8_t> good = testing_support::IconFileOf({{16, 0x123456, 32, false}});
  const auto patched = [&good](size_t offset, std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes = good;
    const std::vector<uint8_t> patch = Words(words);
    std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<ptrdiff_t>(offset));
    return bytes;
  };
  // The one image named by two directory entries.
  std::vector<uint8_t> shared = patched(4, {2});
  // The count becomes 2 and a copy of the entry is inserted at 22, which moves the image to 38.
  shared.insert(shared.begin() + 22, good.begin() + 6, good.begin() + 22);
  for (const size_t entry : {size_t{6}, size_t{22}}) {
    const std::vector<uint8_t> offset = Words({38, 0});
    // Both entries' offset fields, at entry + 12, are set to 38 = 6 + 2 × 16. This is where the
    // image now starts, so both entries name the same bytes.
    std::copy(offset.begin(), offset.end(), shared.begin() + static_cast<ptrdiff_t>(entry + 12));
  }
  std::vector<uint8_t> directory_cut = patched(4, {3});
  // A count of 3 needs 6 + 3 × 16 = 54 bytes of directory. Cutting to 30 leaves less than even two
  // entries.
  directory_cut.resize(30);
  std::vector<uint8_t> not_an_image = good;
  // The first 40 bytes of the image are overwritten, so neither a PNG start nor a bitmap header
  // remains.
  std::fill(not_an_image.begin() + 22, not_an_image.begin() + 62, uint8_t{'x'});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  // The last case puts 3 at image offset 12, which its name says is the bitmap's plane count, at
  // byte 22 + 12.
  const std::vector<Case> cases = {
      {"empty", {}, "is empty"},
      {"shorter than its head", {0, 0, 1}, "is cut short: 3 bytes"},
      {"a cursor file", patched(2, {2}), "is a cursor file"},
      {"a program", {'M', 'Z', 0x90, 0, 3, 0, 0, 0}, "is not an icon file"},
      {"no images", patched(4, {0}), "holds no images"},
      {"directory cut short", directory_cut, "its directory of 3 images needs 54 bytes, the file has 30"},
      {"image cut short", std::vector<uint8_t>(good.begin(), good.end() - 1),
       "is cut short: the 1st image (16x16)"},
      {"image offset past the end", patched(18, {0xFFFF, 0}), "runs past the end"},
      {"empty image", patched(14, {0, 0}), "holds an empty image"},
      {"two entries for one image", shared, "its images share their bytes"},
      {"neither PNG nor bitmap", not_an_image, "neither a PNG file nor a bitmap"},
      {"bitmap of 3 planes", patched(22 + 12, {3}), "neither a PNG file nor a bitmap"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    try {
      // Any ToolError counts as refusal. The row then checks that its message says why.
      ReadIconFile(row.bytes.data(), row.bytes.size());
      ADD_FAILURE() << "read without complaint";
    } catch (const ToolError& error) {
      EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
    }
  }
}

// A group's image ids, from its data (GRPICONDIRENTRY: the id at +12 of each 14 bytes).
std::vector<uint16_t> ImageIds(const Resource& group) {
  // The group data has a 6-byte head followed by 14-byte entries. The loop stops before a partial
  // trailing entry, so cut data yields fewer ids instead of reading past the end.
  std::vector<uint16_t> ids;
  for (size_t at = 6; at + 14 <= group.data.size(); at += 14) {
    // The id is little-endian: low byte at +12, high byte at +13.
    ids.push_back(static_cast<uint16_t>(group.data[at + 12] | group.data[at + 13] << 8));
  }
  return ids;
}

const Resource& Only(const std::vector<Resource>& resources, uint16_t type, uint16_t name) {
  // Only the first match is returned. Named keys have no id and never match.
  const auto found = std::find_if(resources.begin(), resources.end(), [&](const Resource& r) {
    return r.type.id == type && r.name.id == name;
  });
  // A missing resource throws std::runtime_error, not ToolError, so it fails the test as a test
  // fault.
  if (found == resources.end()) throw std::runtime_error("resource missing");
  return *found;
}

TEST(IconFileTest, TheProgramsIconIsReplacedAndImagesOtherGroupsNeedStay) {
  // Group 201 (the first) names images 1 and 2; group 300 names 2 and 5.
  const auto group = [](uint16_t name, std::initializer_list<uint16_t> ids) {
    // The words are the group head: reserved 0, type 1, then the number of entries.
    std::vector<uint8_t> data = Words({0, 1, static_cast<uint16_t>(ids.size())});
    for (const uint16_t id : ids) {
      // Each entry is 14 bytes: 16x16, 0 colours, reserved 0, 1 plane, 32 bits, size 4 as a dword,
      // then the image id. Size 4 matches the 4-byte "img" data.
      const std::vector<uint8_t> entry = Join({{16, 16, 0, 0}, Words({1, 32, 4, 0, id})});
      data.insert(data.end(), entry.begin(), entry.end());
    }
    return Resource{ResourceKey::Id(kResourceTypeGroupIcon), ResourceKey::Id(name), 0x0409, 0,
                    data};
  };
  std::vector<Resource> resources = {
      Make(ResourceKey::Id(kResourceTypeIcon), ResourceKey::Id(1), 0x0409, "img1"),
      Make(ResourceKey::Id(kResourceTypeIcon), ResourceKey::Id(2), 0x0409, "img2"),
      Make(ResourceKey::Id(kResourceTypeIcon), ResourceKey::Id(5), 0x0409, "img5"),
      group(201, {1, 2}),
      group(300, {2, 5}),
  };
  const std::vector<uint8_t> file = testing_support::IconFileOf(testing_support::VendorIconImages());
  const Icon vendor = ReadIconFile(file.data(), file.size());
  // Group 201 is replaced. Image 1 is used only by it and is dropped, while 2 and 5 stay because
  // group 300 names them. The four vendor images take the lowest free ids: 1, 3, 4, 6.
  ReplaceProgramIcon(resources, vendor);

  // Image 1 went; 2 and 5 stay for group 300; the vendor's images took 1, 3, 4 and 6.
  EXPECT_EQ(ImageIds(Only(resources, kResourceTypeGroupIcon, 201)),
            std::vector<uint16_t>({1, 3, 4, 6}));
  EXPECT_EQ(ImageIds(Only(resources, kResourceTypeGroupIcon, 300)), std::vector<uint16_t>({2, 5}));
  // Image 2 is shared with group 300 and keeps its own data.
  EXPECT_EQ(Only(resources, kResourceTypeIcon, 2).data, std::vector<uint8_t>({'i', 'm', 'g', '2'}));
  // The vendor's first image took the freed id 1, and its last took 6, after 3 and 4.
  EXPECT_EQ(Only(resources, kResourceTypeIcon, 1).data, vendor[0].bytes);
  EXPECT_EQ(Only(resources, kResourceTypeIcon, 6).data, vendor[3].bytes);
  // Written and read back, the program's icon is the vendor's.
  const std::vector<uint8_t> bytes = WriteResourceDirectory(resources, 0x1000);
  const std::optional<Icon> read =
      ReadProgramIcon(ReadResourceDirectory(bytes.data(), bytes.size(), 0x1000));
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(*read == vendor);

  // A program without an icon gets the vendor's as group 1.
  std::vector<Resource> bare;
  // With no group present, the vendor's images take ids 1 to 4 and their group takes name 1.
  ReplaceProgramIcon(bare, vendor);
  EXPECT_EQ(ImageIds(Only(bare, kResourceTypeGroupIcon, 1)), std::vector<uint16_t>({1, 2, 3, 4}));
  // A program with no resources has no icon. This returns nullopt, unlike the broken groups below,
  // which throw.
  EXPECT_EQ(ReadProgramIcon({}), std::nullopt);
}

TEST(IconFileTest, ABrokenGroupIsNoIcon) {
  const std::vector<uint8_t> file = testing_support::IconFileOf({{16, 0x123456, 32, false}});
  std::vector<Resource> good;
  // The good icon is built by ReplaceProgramIcon on an empty list, so it holds one image resource
  // and one group naming it as image 1.
  ReplaceProgramIcon(good, ReadIconFile(file.data(), file.size()));
  // Each case changes its own copy, so later cases start again from the intact resources.
  const auto with = [&good](const std::function<void(std::vector<Resource>&)>& change) {
    std::vector<Resource> resources = good;
    change(resources);
    return resources;
  };
  // These lambdas assume the resource exists, which holds for copies of good.
  const auto image = [](std::vector<Resource>& resources) -> Resource& {
    return *std::find_if(resources.begin(), resources.end(),
                         [](const Resource& r) { return r.type.id == kResourceTypeIcon; });
  };
  const auto group = [](std::vector<Resource>& resources) -> Resource& {
    return *std::find_if(resources.begin(), resources.end(),
                         [](const Resource& r) { return r.type.id == kResourceTypeGroupIcon; });
  };
  struct Case {
    const char* name;
    std::vector<Resource> resources;
    std::string message;
  };
  // In group data, byte 2 is the type word, so 2 marks a cursor. Byte 4 is the image count. Ten
  // bytes cannot hold the 6-byte head and one 14-byte entry.
  const std::vector<Case> cases = {
      {"a cursor's group", with([&](auto& r) { group(r).data[2] = 2; }), "does not begin as an icon's"},
      {"group cut short", with([&](auto& r) { group(r).data.resize(10); }), "cut short"},
      {"no images", with([&](auto& r) { group(r).data[4] = 0; }), "holds no images"},
      {"an image named twice",
       with([&](auto& r) {
         std::vector<uint8_t>& data = group(r).data;
         // The count becomes 2 and the single entry, bytes 6 to 19, is appended again. The group
         // then names image 1 twice.
         data[4] = 2;
         data.insert(data.end(), data.begin() + 6, data.begin() + 20);
       }),
       "names its images more than once"},
      {"image missing", with([&](auto& r) { image(r).name = ResourceKey::Id(9); }),
       "names image 1, which the program does not hold"},
      {"image of another size", with([&](auto& r) { image(r).data.pop_back(); }),
       "group gives the 1st image (16x16)"},
      {"image neither PNG nor bitmap",
       with([&](auto& r) { std::fill(image(r).data.begin(), image(r).data.begin() + 8, 'x'); }),
       "neither a PNG file nor a bitmap"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    try {
      // A broken group is refused with ToolError, not read as an absent icon.
      ReadProgramIcon(row.resources);
      ADD_FAILURE() << "read without complaint";
    } catch (const ToolError& error) {
      EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace setup_pack
