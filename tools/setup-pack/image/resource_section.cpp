#include "tools/setup-pack/image/resource_section.h"

#include <algorithm>
#include <string>

#include "tools/setup-pack/base/tool_error.h"

namespace setup_pack {

std::optional<ResourceSection> FindResourceSection(const format::PeLayout& pe) {
  const std::optional<format::PeResources> resources = pe.Resources();
  if (!resources) return std::nullopt;
  if (!resources->section) {
    throw ToolError("the resource directory (at address " + std::to_string(resources->address) +
                    ") lies in no section's file data");
  }
  return ResourceSection{*resources->section, resources->address, resources->growable};
}

std::vector<Resource> ReadSectionResources(const format::PeLayout& pe,
                                           const ResourceSection& found, const uint8_t* file,
                                           size_t size) {
  const format::PeSection& section = pe.sections[found.index];
  if (section.raw_end() > size) {
    throw ToolError("the resource section is cut short: its data ends at byte " +
                    std::to_string(section.raw_end()) + ", the file at byte " +
                    std::to_string(size));
  }
  // The directory may start inside the section; the data's addresses count from its start.
  const uint32_t skip = found.address - section.virtual_address;
  return ReadResourceDirectory(file + section.raw_offset + skip, section.raw_size - skip,
                               found.address);
}

std::optional<std::vector<Resource>> ReadImageResources(const uint8_t* file, size_t size) {
  const std::optional<format::PeLayout> pe =
      ReadPeLayout(file, std::min(size, format::kPeHeadBytes));
  if (!pe) return std::nullopt;
  const std::optional<ResourceSection> section = FindResourceSection(*pe);
  if (!section) return std::nullopt;
  return ReadSectionResources(*pe, *section, file, size);
}

}  // namespace setup_pack
