// The resources of a PE image: a tree of three levels (type, name, language) at the start of the
// resource section, followed by the data it describes. By offset within the section:
//
//   directory table, 16 bytes: Characteristics, TimeDateStamp, MajorVersion, MinorVersion (16
//       bits each), NumberOfNamedEntries at +12 and NumberOfIdEntries at +14 (16 bits each); then
//       its entries, 8 bytes each: the name (an id below 0x10000, or 0x80000000 | the offset of a
//       string) and the target (0x80000000 | the offset of the next level's table, or on the
//       last level the offset of a data entry). Named entries come first, in ascending order of
//       their names without regard to case, then the id entries in ascending order: the loader
//       searches them by halves.
//   string: its length in UTF-16 units (16 bits), then the units, without a terminator
//   data entry, 16 bytes: the data's address in memory (an RVA, not a section offset), its size,
//       its code page, a reserved 0
//
// Read and written whole: setup-pack rebuilds the section of every installer it writes, so that
// the vendor's icon and version information replace the template's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace setup_pack {

// The resource types that installers carry (a type's id).
constexpr uint16_t kResourceTypeBitmap = 2;
constexpr uint16_t kResourceTypeIcon = 3;
constexpr uint16_t kResourceTypeGroupIcon = 14;
constexpr uint16_t kResourceTypeVersion = 16;
constexpr uint16_t kResourceTypeManifest = 24;

// U.S. English, the language of the template's resources and of the version information.
constexpr uint16_t kLanguageUsEnglish = 0x0409;

// A resource type or name: a 16-bit id, or a string.
struct ResourceKey {
  std::optional<uint16_t> id;
  std::u16string name;  // when there is no id

  static ResourceKey Id(uint16_t value) { return ResourceKey{value, {}}; }
  bool operator==(const ResourceKey& other) const {
    return id == other.id && (id || name == other.name);
  }
  bool operator!=(const ResourceKey& other) const { return !(*this == other); }
};

// The order of a directory's entries: names (without regard to case) before ids.
bool ResourceKeyBefore(const ResourceKey& a, const ResourceKey& b);

struct Resource {
  ResourceKey type;
  ResourceKey name;
  uint16_t language = 0;
  uint32_t code_page = 0;
  std::vector<uint8_t> data;
};

// The resources that the directory at the start of `section` (`size` bytes, loaded at `address`)
// describes, in directory order. Throws ToolError when the directory is damaged: a table, string
// or datum outside the section, a loop, a tree not of three levels, or tables or data entries
// that share what they describe (more entries than the section has room for, or more data).
std::vector<Resource> ReadResourceDirectory(const uint8_t* section, size_t size,
                                            uint32_t address);

// A resource section to be loaded at `address` that holds `resources`: the directory, then the
// names, then the data, each datum 8-byte aligned. The same resources in any order give the same
// bytes. Throws ToolError when two resources share type, name and language.
std::vector<uint8_t> WriteResourceDirectory(std::vector<Resource> resources, uint32_t address);

// The first resource of `type` (in directory order), or null.
const Resource* FindFirstResource(const std::vector<Resource>& resources, uint16_t type);

}  // namespace setup_pack
