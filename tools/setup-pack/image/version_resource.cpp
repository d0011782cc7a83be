#include "tools/setup-pack/image/version_resource.h"

#include <cctype>

#include "format/little_endian.h"
#include "tools/setup-pack/base/tool_error.h"

namespace setup_pack {
namespace {

using format::ReadLittleEndian16;
using format::ReadLittleEndian32;
using format::WriteLittleEndian16;
using format::WriteLittleEndian32;

constexpr size_t kBlockHeadSize = 6;  // wLength, wValueLength, wType
constexpr uint16_t kBinary = 0;
constexpr uint16_t kText = 1;
constexpr size_t kFixedInfoSize = 52;
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kFixedStructureVersion = 0x00010000;
constexpr uint32_t kFileFlagsMask = 0x3F;      // VS_FFI_FILEFLAGSMASK
constexpr uint32_t kOsWindowsNt = 0x00040004;  // VOS_NT_WINDOWS32
constexpr uint32_t kTypeApplication = 1;       // VFT_APP
constexpr uint16_t kCodePageUtf16 = 1200;
constexpr char16_t kStringTableKey[] = u"040904B0";  // kLanguageUsEnglish, kCodePageUtf16

size_t AlignUp4(size_t value) { return (value + 3) & ~size_t{3}; }

struct Block {
  std::u16string key;
  uint16_t type = kText;
  uint16_t value_length = 0;  // units of text or bytes, as wValueLength counts them
  std::vector<uint8_t> value;
  std::vector<Block> children;
};

void AppendText(std::vector<uint8_t>& bytes, const std::u16string& text) {
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
}

void PadTo4(std::vector<uint8_t>& bytes) { bytes.resize(AlignUp4(bytes.size()), 0); }

std::vector<uint8_t> BlockBytes(const Block& block) {
  std::vector<uint8_t> bytes(kBlockHeadSize, 0);
  WriteLittleEndian16(&bytes[2], block.value_length);
  WriteLittleEndian16(&bytes[4], block.type);
  AppendText(bytes, block.key);
  PadTo4(bytes);
  bytes.insert(bytes.end(), block.value.begin(), block.value.end());
  for (const Block& child : block.children) {
    PadTo4(bytes);
    const std::vector<uint8_t> child_bytes = BlockBytes(child);
    bytes.insert(bytes.end(), child_bytes.begin(), child_bytes.end());
  }
  if (bytes.size() > 0xFFFF) throw ToolError("the version information outgrows 64 KiB");
  WriteLittleEndian16(&bytes[0], static_cast<uint16_t>(bytes.size()));
  return bytes;
}

Block StringBlock(const std::u16string& key, const std::u16string& value) {
  Block block;
  block.key = key;
  AppendText(block.value, value);
  block.value_length = static_cast<uint16_t>(value.size() + 1);
  return block;
}

std::vector<uint8_t> FixedInfo(const VersionInfo& info) {
  std::vector<uint8_t> bytes(kFixedInfoSize, 0);
  const auto high = [](const FourPartVersion& v) { return uint32_t{v[0]} << 16 | v[1]; };
  const auto low = [](const FourPartVersion& v) { return uint32_t{v[2]} << 16 | v[3]; };
  const uint32_t fields[] = {kFixedSignature,
                             kFixedStructureVersion,
                             high(info.file_version),
                             low(info.file_version),
                             high(info.product_version),
                             low(info.product_version),
                             kFileFlagsMask,
                             0,
                             kOsWindowsNt,
                             kTypeApplication,
                             0,
                             0,
                             0};
  static_assert(sizeof fields == kFixedInfoSize, "VS_FIXEDFILEINFO is 13 DWORDs");
  for (size_t index = 0; index < 13; ++index) WriteLittleEndian32(&bytes[4 * index], fields[index]);
  return bytes;
}

// A block read from the data, with where its value and children lie (offsets in the block).
struct BlockView {
  const uint8_t* at = nullptr;
  size_t length = 0;
  uint16_t value_length = 0;
  uint16_t type = 0;
  std::u16string key;
  size_t value_offset = 0;
};

[[noreturn]] void VersionDamaged(const std::string& what) {
  throw ToolError("the version information is damaged: " + what);
}

BlockView ReadBlock(const uint8_t* at, size_t available) {
  if (available < kBlockHeadSize) VersionDamaged("a block is cut short");
  BlockView block;
  block.at = at;
  block.length = ReadLittleEndian16(at);
  block.value_length = ReadLittleEndian16(at + 2);
  block.type = ReadLittleEndian16(at + 4);
  if (block.length < kBlockHeadSize || block.length > available) {
    VersionDamaged("a block of " + std::to_string(block.length) + " bytes where " +
                   std::to_string(available) + " are left");
  }
  size_t offset = kBlockHeadSize;
  for (;;) {
    if (offset + 2 > block.length) VersionDamaged("a block's key has no terminator");
    const char16_t unit = static_cast<char16_t>(ReadLittleEndian16(at + offset));
    offset += 2;
    if (unit == 0) break;
    block.key.push_back(unit);
  }
  block.value_offset = AlignUp4(offset);
  return block;
}

// The text value of a string block: up to its terminator, within the block. (Some resource
// compilers count wValueLength of text in bytes, others in units; the terminator settles it.)
std::u16string TextValue(const BlockView& block) {
  std::u16string text;
  for (size_t offset = block.value_offset; offset + 2 <= block.length; offset += 2) {
    const char16_t unit = static_cast<char16_t>(ReadLittleEndian16(block.at + offset));
    if (unit == 0) return text;
    text.push_back(unit);
  }
  if (block.value_length == 0) return text;
  VersionDamaged("the value of \"" + std::string(block.key.begin(), block.key.end()) +
                 "\" has no terminator");
}

template <typename Visit>
void ForEachChild(const BlockView& block, size_t children_offset, Visit visit) {
  for (size_t offset = AlignUp4(children_offset); offset < block.length;) {
    const BlockView child = ReadBlock(block.at + offset, block.length - offset);
    visit(child);
    offset = AlignUp4(offset + child.length);
  }
}

FourPartVersion VersionFrom(uint32_t high, uint32_t low) {
  return {static_cast<uint16_t>(high >> 16), static_cast<uint16_t>(high),
          static_cast<uint16_t>(low >> 16), static_cast<uint16_t>(low)};
}

}  // namespace

std::optional<FourPartVersion> ParseVersion(const std::string& text) {
  FourPartVersion version{};
  size_t part = 0;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    const std::string number = text.substr(start, dot == std::string::npos ? dot : dot - start);
    if (part == version.size() || number.empty() || number.size() > 5) return std::nullopt;
    uint32_t value = 0;
    for (const char c : number) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > 0xFFFF) return std::nullopt;
    version[part++] = static_cast<uint16_t>(value);
    if (dot == std::string::npos) return version;
    start = dot + 1;
  }
}

std::string VersionText(const FourPartVersion& version) {
  return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
         std::to_string(version[2]) + "." + std::to_string(version[3]);
}

std::vector<uint8_t> VersionResourceBytes(const VersionInfo& info) {
  Block table;
  table.key = kStringTableKey;
  for (const auto& [key, value] : info.strings) table.children.push_back(StringBlock(key, value));
  Block string_info;
  string_info.key = u"StringFileInfo";
  string_info.children.push_back(std::move(table));

  Block translation;
  translation.key = u"Translation";
  translation.type = kBinary;
  translation.value.assign(4, 0);
  WriteLittleEndian16(&translation.value[0], 0x0409);
  WriteLittleEndian16(&translation.value[2], kCodePageUtf16);
  translation.value_length = 4;
  Block var_info;
  var_info.key = u"VarFileInfo";
  var_info.children.push_back(std::move(translation));

  Block root;
  root.key = u"VS_VERSION_INFO";
  root.type = kBinary;
  root.value = FixedInfo(info);
  root.value_length = kFixedInfoSize;
  root.children.push_back(std::move(string_info));
  root.children.push_back(std::move(var_info));
  return BlockBytes(root);
}

VersionInfo ReadVersionResource(const uint8_t* data, size_t size) {
  const BlockView root = ReadBlock(data, size);
  if (root.key != u"VS_VERSION_INFO") VersionDamaged("it does not begin with VS_VERSION_INFO");
  if (root.value_length < kFixedInfoSize || root.value_offset + kFixedInfoSize > root.length ||
      ReadLittleEndian32(root.at + root.value_offset) != kFixedSignature) {
    VersionDamaged("it has no fixed part (VS_FIXEDFILEINFO)");
  }
  const uint8_t* const fixed = root.at + root.value_offset;
  VersionInfo info;
  info.file_version = VersionFrom(ReadLittleEndian32(fixed + 8), ReadLittleEndian32(fixed + 12));
  info.product_version =
      VersionFrom(ReadLittleEndian32(fixed + 16), ReadLittleEndian32(fixed + 20));
  bool table_read = false;
  ForEachChild(root, root.value_offset + root.value_length, [&](const BlockView& child) {
    if (child.key != u"StringFileInfo") return;
    ForEachChild(child, child.value_offset, [&](const BlockView& table) {
      if (table_read) return;
      table_read = true;
      ForEachChild(table, table.value_offset, [&](const BlockView& string) {
        info.strings.emplace_back(string.key, TextValue(string));
      });
    });
  });
  return info;
}

std::optional<std::u16string> VersionString(const VersionInfo& info, const std::u16string& key) {
  for (const auto& [name, value] : info.strings) {
    if (name == key) return value;
  }
  return std::nullopt;
}

}  // namespace setup_pack
