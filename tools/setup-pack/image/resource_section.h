// Where a PE image keeps its resources (the section that the data directory's resource entry
// points into, see format/pe_layout.h), and whether they can grow there.
//
// setup-pack writes the resources of every installer anew, and they grow: the vendor's icon
// brings its images, the version information its texts. They can grow without moving any code or
// data only when their section is the image's last, in memory and in the file, and the resource
// directory starts it (format::PeResources::growable): the section then takes more memory and
// more file data, and the headers that sum up the image (SizeOfImage, SizeOfInitializedData, the
// resource entry's size, the section's sizes) follow. The installer program is linked that way
// (app/window/resources_last.ld).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/setup-pack/image/pe_layout.h"
#include "tools/setup-pack/image/resource_directory.h"

namespace setup_pack {

struct ResourceSection {
  size_t index = 0;      // in format::PeLayout::sections
  uint32_t address = 0;  // of the resource directory
  // The section is the last in memory and in the file, and starts with the directory.
  bool growable = false;
};

// The section that holds the resource directory; none when the image has no resources. Throws
// ToolError when the resource entry points into no section's file data.
std::optional<ResourceSection> FindResourceSection(const format::PeLayout& pe);

// The resources in that section of the image `file` (`size` bytes), whose headers `pe`
// describes. Throws ToolError when the section is cut short or the directory is damaged.
std::vector<Resource> ReadSectionResources(const format::PeLayout& pe,
                                           const ResourceSection& section, const uint8_t* file,
                                           size_t size);

// The resources of a file, for list and verify; none when it is no PE image or has none. Throws
// ToolError as ReadSectionResources does.
std::optional<std::vector<Resource>> ReadImageResources(const uint8_t* file, size_t size);

}  // namespace setup_pack
