#include "tools/setup-pack/image/icon_file.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "format/little_endian.h"
#include "tools/setup-pack/base/tool_error.h"

namespace setup_pack {
namespace {

using format::ReadLittleEndian16;
using format::ReadLittleEndian32;
using format::WriteLittleEndian16;
using format::WriteLittleEndian32;

constexpr size_t kDirectorySize = 6;
constexpr size_t kFileEntrySize = 16;
constexpr size_t kGroupEntrySize = 14;
constexpr uint16_t kIconType = 1;
constexpr uint16_t kCursorType = 2;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kPngHeadSize = 8 + 8 + 13;  // the signature and the IHDR chunk up to its CRC
constexpr size_t kBitmapHeaderSizes[] = {40, 108, 124};  // BITMAPINFOHEADER, V4, V5
constexpr uint16_t kBitmapDepths[] = {1, 4, 8, 16, 24, 32};

std::string Ordinal(size_t index) {
  const size_t number = index + 1;
  const char* suffix = number % 10 == 1 && number % 100 != 11   ? "st"
                       : number % 10 == 2 && number % 100 != 12 ? "nd"
                       : number % 10 == 3 && number % 100 != 13 ? "rd"
                                                                : "th";
  return std::to_string(number) + suffix;
}

int Dimension(uint8_t stored) { return stored == 0 ? 256 : stored; }

std::string Describe(const IconImage& image, size_t index) {
  return "the " + Ordinal(index) + " image (" + std::to_string(Dimension(image.width)) + "x" +
         std::to_string(Dimension(image.height)) + ")";
}

bool IsBitmap(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kBitmapHeaderSizes[0]) return false;
  const uint32_t header = ReadLittleEndian32(bytes.data());
  const auto width = static_cast<int32_t>(ReadLittleEndian32(bytes.data() + 4));
  const auto height = static_cast<int32_t>(ReadLittleEndian32(bytes.data() + 8));
  const uint16_t planes = ReadLittleEndian16(bytes.data() + 12);
  const uint16_t depth = ReadLittleEndian16(bytes.data() + 14);
  return std::find(std::begin(kBitmapHeaderSizes), std::end(kBitmapHeaderSizes), header) !=
             std::end(kBitmapHeaderSizes) &&
         header <= bytes.size() && width > 0 && height > 0 && planes == 1 &&
         std::find(std::begin(kBitmapDepths), std::end(kBitmapDepths), depth) !=
             std::end(kBitmapDepths);
}

// Neither a PNG file nor a bitmap: what Windows cannot draw.
void CheckImageFormat(const IconImage& image, size_t index) {
  if (!IsPngImage(image) && !IsBitmap(image.bytes)) {
    throw ToolError("holds an image, " + Describe(image, index) +
                    ", that is neither a PNG file nor a bitmap");
  }
}

void ReadEntryHead(const uint8_t* entry, IconImage& image) {
  image.width = entry[0];
  image.height = entry[1];
  image.color_count = entry[2];
  image.reserved = entry[3];
  image.planes = ReadLittleEndian16(entry + 4);
  image.bit_count = ReadLittleEndian16(entry + 6);
}

void WriteEntryHead(uint8_t* entry, const IconImage& image) {
  entry[0] = image.width;
  entry[1] = image.height;
  entry[2] = image.color_count;
  entry[3] = image.reserved;
  WriteLittleEndian16(entry + 4, image.planes);
  WriteLittleEndian16(entry + 6, image.bit_count);
  WriteLittleEndian32(entry + 8, static_cast<uint32_t>(image.bytes.size()));
}

std::vector<uint8_t> DirectoryHead(size_t count) {
  std::vector<uint8_t> bytes(kDirectorySize, 0);
  WriteLittleEndian16(&bytes[2], kIconType);
  WriteLittleEndian16(&bytes[4], static_cast<uint16_t>(count));
  return bytes;
}

bool IsGroup(const Resource& resource) { return resource.type.id == kResourceTypeGroupIcon; }
bool IsImage(const Resource& resource) { return resource.type.id == kResourceTypeIcon; }

// The image ids a group names; none when its data is too short for its count.
std::optional<std::vector<uint16_t>> GroupImageIds(const Resource& group) {
  const std::vector<uint8_t>& data = group.data;
  if (data.size() < kDirectorySize) return std::nullopt;
  const size_t count = ReadLittleEndian16(&data[4]);
  if (data.size() < kDirectorySize + count * kGroupEntrySize) return std::nullopt;
  std::vector<uint16_t> ids;
  for (size_t index = 0; index < count; ++index) {
    ids.push_back(ReadLittleEndian16(&data[kDirectorySize + index * kGroupEntrySize + 12]));
  }
  return ids;
}

}  // namespace

bool IconImage::operator==(const IconImage& other) const {
  return width == other.width && height == other.height && color_count == other.color_count &&
         reserved == other.reserved && planes == other.planes && bit_count == other.bit_count &&
         bytes == other.bytes;
}

bool IsPngImage(const IconImage& image) {
  return image.bytes.size() >= kPngHeadSize &&
         std::memcmp(image.bytes.data(), kPngSignature, sizeof kPngSignature) == 0 &&
         std::memcmp(image.bytes.data() + 12, "IHDR", 4) == 0;
}

Icon ReadIconFile(const uint8_t* data, size_t size) {
  if (size == 0) throw ToolError("is empty");
  if (size < kDirectorySize) {
    throw ToolError("is cut short: " + std::to_string(size) +
                    " bytes, less than the 6-byte head of an icon file");
  }
  const uint16_t type = ReadLittleEndian16(data + 2);
  if (ReadLittleEndian16(data) == 0 && type == kCursorType) {
    throw ToolError("is a cursor file, not an icon file");
  }
  if (ReadLittleEndian16(data) != 0 || type != kIconType) {
    throw ToolError("is not an icon file (an icon file begins with the bytes 0, 0, 1, 0)");
  }
  const size_t count = ReadLittleEndian16(data + 4);
  if (count == 0) throw ToolError("holds no images");
  const size_t directory_end = kDirectorySize + count * kFileEntrySize;
  if (directory_end > size) {
    throw ToolError("is cut short: its directory of " + std::to_string(count) + " images needs " +
                    std::to_string(directory_end) + " bytes, the file has " +
                    std::to_string(size));
  }
  Icon icon(count);
  uint64_t image_bytes = 0;
  for (size_t index = 0; index < count; ++index) {
    const uint8_t* const entry = data + kDirectorySize + index * kFileEntrySize;
    IconImage& image = icon[index];
    ReadEntryHead(entry, image);
    const uint32_t image_size = ReadLittleEndian32(entry + 8);
    const uint32_t offset = ReadLittleEndian32(entry + 12);
    if (image_size == 0) throw ToolError("holds an empty image, " + Describe(image, index));
    if (offset > size || image_size > size - offset) {
      throw ToolError("is cut short: " + Describe(image, index) + ", " +
                      std::to_string(image_size) + " bytes at offset " + std::to_string(offset) +
                      ", runs past the end of its " + std::to_string(size) + " bytes");
    }
    // Images that share their bytes could make a small file hold more than memory does.
    image_bytes += image_size;
    if (image_bytes > size) {
      throw ToolError("is damaged: its images share their bytes (" + Describe(image, index) +
                      " lies over another)");
    }
    image.bytes.assign(data + offset, data + offset + image_size);
    CheckImageFormat(image, index);
  }
  return icon;
}

std::vector<uint8_t> IconFileBytes(const Icon& icon) {
  std::vector<uint8_t> bytes = DirectoryHead(icon.size());
  bytes.resize(kDirectorySize + icon.size() * kFileEntrySize, 0);
  for (size_t index = 0; index < icon.size(); ++index) {
    uint8_t* const entry = &bytes[kDirectorySize + index * kFileEntrySize];
    WriteEntryHead(entry, icon[index]);
    WriteLittleEndian32(entry + 12, static_cast<uint32_t>(bytes.size()));
    bytes.insert(bytes.end(), icon[index].bytes.begin(), icon[index].bytes.end());
  }
  return bytes;
}

void ReplaceProgramIcon(std::vector<Resource>& resources, const Icon& icon) {
  const auto first = std::find_if(resources.begin(), resources.end(), IsGroup);
  const ResourceKey group_name = first != resources.end() ? first->name : ResourceKey::Id(1);
  const uint16_t language = first != resources.end() ? first->language : kLanguageUsEnglish;
  // The images the replaced group names, and those that other groups still need.
  std::set<uint16_t> replaced;
  std::set<uint16_t> kept;
  for (const Resource& resource : resources) {
    if (!IsGroup(resource)) continue;
    const std::optional<std::vector<uint16_t>> ids = GroupImageIds(resource);
    if (!ids) continue;
    (resource.name == group_name ? replaced : kept).insert(ids->begin(), ids->end());
  }
  resources.erase(
      std::remove_if(resources.begin(), resources.end(),
                     [&](const Resource& resource) {
                       if (IsGroup(resource)) return resource.name == group_name;
                       return IsImage(resource) && resource.name.id &&
                              replaced.count(*resource.name.id) != 0 &&
                              kept.count(*resource.name.id) == 0;
                     }),
      resources.end());
  std::set<uint16_t> taken;
  for (const Resource& resource : resources) {
    if (IsImage(resource) && resource.name.id) taken.insert(*resource.name.id);
  }
  Resource group{ResourceKey::Id(kResourceTypeGroupIcon), group_name, language, 0,
                 DirectoryHead(icon.size())};
  uint16_t next_id = 1;
  for (const IconImage& image : icon) {
    while (taken.count(next_id) != 0) ++next_id;
    if (next_id == 0) throw ToolError("the program has no free icon image ids left");
    uint8_t entry[kGroupEntrySize];
    WriteEntryHead(entry, image);
    WriteLittleEndian16(entry + 12, next_id);
    group.data.insert(group.data.end(), entry, entry + kGroupEntrySize);
    resources.push_back(
        Resource{ResourceKey::Id(kResourceTypeIcon), ResourceKey::Id(next_id), language, 0,
                 image.bytes});
    taken.insert(next_id);
  }
  resources.push_back(std::move(group));
}

std::optional<Icon> ReadProgramIcon(const std::vector<Resource>& resources) {
  const Resource* const group = FindFirstResource(resources, kResourceTypeGroupIcon);
  if (!group) return std::nullopt;
  const std::vector<uint8_t>& data = group->data;
  if (data.size() < kDirectorySize || ReadLittleEndian16(&data[0]) != 0 ||
      ReadLittleEndian16(&data[2]) != kIconType) {
    throw ToolError("its group does not begin as an icon's");
  }
  const std::optional<std::vector<uint16_t>> ids = GroupImageIds(*group);
  if (!ids) throw ToolError("its group is cut short");
  if (ids->empty()) throw ToolError("its group holds no images");
  // An image named twice is read twice; together they may not outgrow the images there are.
  uint64_t available = 0;
  for (const Resource& resource : resources) {
    if (IsImage(resource)) available += resource.data.size();
  }
  uint64_t image_bytes = 0;
  Icon icon(ids->size());
  for (size_t index = 0; index < ids->size(); ++index) {
    IconImage& image = icon[index];
    const uint8_t* const entry = &data[kDirectorySize + index * kGroupEntrySize];
    ReadEntryHead(entry, image);
    // An image in the group's language, else in any.
    const Resource* found = nullptr;
    for (const Resource& resource : resources) {
      if (!IsImage(resource) || resource.name.id != (*ids)[index]) continue;
      if (!found || resource.language == group->language) found = &resource;
    }
    if (!found) {
      throw ToolError("its group names image " + std::to_string((*ids)[index]) +
                      ", which the program does not hold");
    }
    if (found->data.size() != ReadLittleEndian32(entry + 8)) {
      throw ToolError("its group gives " + Describe(image, index) + " " +
                      std::to_string(ReadLittleEndian32(entry + 8)) + " bytes, the image has " +
                      std::to_string(found->data.size()));
    }
    image_bytes += found->data.size();
    if (image_bytes > available) throw ToolError("its group names its images more than once");
    image.bytes = found->data;
    try {
      CheckImageFormat(image, index);
    } catch (const ToolError& error) {
      throw ToolError(std::string("it ") + error.what());
    }
  }
  return icon;
}

}  // namespace setup_pack
