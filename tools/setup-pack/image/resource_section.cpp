#include "tools/setup-pack/image/resource_section.h"

#include <algorithm>
#include <string>

#include "tools/setup-pack/base/tool_error.h"

namespace setup_pack {

std::optional<ResourceSection> FindResourceSection(const PeLayout& pe) {
  if (pe.resource_address == 0 || pe.resource_size == 0) return std::nullopt;
  for (size_t index = 0; index < pe.sections.size(); ++index) {
    const PeSection& section = pe.sections[index];
    if (pe.resource_address < section.virtual_address ||
        pe.resource_address - section.virtual_address >= section.raw_size) {
      continue;
    }
    ResourceSection found;
    found.index = index;
    const bool last_in_memory = std::all_of(
        pe.sections.begin(), pe.sections.end(), [&section](const PeSection& other) {
          return other.virtual_address <= section.virtual_address;
        });
    const bool last_in_file = section.raw_end() == pe.raw_end() &&
                              std::all_of(pe.sections.begin(), pe.sections.end(),
                                          [&section](const PeSection& other) {
                                            return other.raw_size == 0 ||
                                                   other.raw_offset <= section.raw_offset;
                                          });
    found.growable =
        last_in_memory && last_in_file && pe.resource_address == section.virtual_address;
    return found;
  }
  throw ToolError("the resource directory (at address " + std::to_string(pe.resource_address) +
                  ") lies in no section's file data");
}

std::vector<Resource> ReadSectionResources(const PeLayout& pe, const ResourceSection& found,
                                           const uint8_t* file, size_t size) {
  const PeSection& section = pe.sections[found.index];
  if (section.raw_end() > size) {
    throw ToolError("the resource section is cut short: its data ends at byte " +
                    std::to_string(section.raw_end()) + ", the file at byte " +
                    std::to_string(size));
  }
  // The directory may start inside the section; the data's addresses count from its start.
  const uint32_t skip = pe.resource_address - section.virtual_address;
  return ReadResourceDirectory(file + section.raw_offset + skip, section.raw_size - skip,
                               pe.resource_address);
}

std::optional<std::vector<Resource>> ReadImageResources(const uint8_t* file, size_t size) {
  const std::optional<PeLayout> pe = ReadPeLayout(file, std::min(size, kPeHeadBytes));
  if (!pe) return std::nullopt;
  const std::optional<ResourceSection> section = FindResourceSection(*pe);
  if (!section) return std::nullopt;
  return ReadSectionResources(*pe, *section, file, size);
}

}  // namespace setup_pack
