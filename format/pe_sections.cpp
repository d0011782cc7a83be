// The questions setup-pack and the template checks ask of a PE image's section table. Kept apart
// from the reading in pe_layout.cpp, which the installer links: its linker keeps every function
// of a file it takes anything from.
#include <algorithm>

#include "format/pe_layout.h"

namespace format {

std::optional<size_t> PeLayout::SectionHolding(uint64_t file_offset) const {
  for (size_t index = 0; index < sections.size(); ++index) {
    const PeSection& section = sections[index];
    if (section.raw_size != 0 && file_offset >= section.raw_offset &&
        file_offset < section.raw_end()) {
      return index;
    }
  }
  return std::nullopt;
}

std::optional<size_t> PeLayout::SectionHoldingAddress(uint32_t address) const {
  for (size_t index = 0; index < sections.size(); ++index) {
    const PeSection& section = sections[index];
    if (address >= section.virtual_address &&
        address - section.virtual_address < section.raw_size) {
      return index;
    }
  }
  return std::nullopt;
}

bool PeLayout::IsLastSection(size_t index) const {
  const PeSection& last = sections[index];
  const bool last_in_memory =
      std::all_of(sections.begin(), sections.end(), [&last](const PeSection& other) {
        return other.virtual_address <= last.virtual_address;
      });
  const bool last_in_file =
      last.raw_end() == raw_end() &&
      std::all_of(sections.begin(), sections.end(), [&last](const PeSection& other) {
        return other.raw_size == 0 || other.raw_offset <= last.raw_offset;
      });
  return last_in_memory && last_in_file;
}

std::optional<PeResources> PeLayout::Resources() const {
  const std::optional<PeDirectoryEntry> entry = Entry(PeDirectory::kResource);
  if (!entry || entry->address == 0 || entry->size == 0) return std::nullopt;
  PeResources resources;
  resources.address = entry->address;
  resources.section = SectionHoldingAddress(entry->address);
  resources.growable = resources.section && IsLastSection(*resources.section) &&
                       sections[*resources.section].virtual_address == entry->address;
  return resources;
}

}  // namespace format
