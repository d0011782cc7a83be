// Where a file holds its package block, and how much of the block the file stores.
//
// A block is its head and an archive area of the capacity its head states. An installer's area
// holds format::kArchiveCapacity (18,000,000) bytes; the tool works with whatever capacity the
// head states, up to that, so that a stand-in with a smaller block (the tool's tests build such
// images) goes the same way through every command.
//
// A block is stored whole (head and archive area) in a raw image, or in an image whose sections
// do not hold it. An installer program keeps it at the end of a PE section of its own, whose
// file data may end before the section's memory does: the file then stores the head and the
// archive, and the rest of the area is the zeros that the loader fills in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "format/package_block.h"
#include "tools/setup-pack/image/pe_layout.h"

namespace setup_pack {

struct BlockLocation {
  size_t offset = 0;  // of its marker, in the file
  // The size of its archive area, as its head states it.
  size_t capacity = format::kArchiveCapacity;
  // The block's bytes that the file stores, from the marker on (at least its head); the rest of
  // the block reads as zeros.
  size_t stored = sizeof(format::PackageBlock);
  // PE images: the section whose data holds the block, when the section's memory holds all of
  // it; the file may then store less than the whole block.
  std::optional<size_t> section;
  // Nothing but zeros follows the block in its section (at most the padding of the section's
  // alignment): the file need store the section only up to the end of the archive.
  bool at_section_end = false;

  // The whole block: its head and its archive area.
  size_t size() const { return format::kPackageHeadSize + capacity; }
};

// Whether a block's head may state `capacity`: 1 to format::kArchiveCapacity bytes.
inline bool IsBlockCapacity(uint32_t capacity) {
  return capacity > 0 && capacity <= static_cast<uint32_t>(format::kArchiveCapacity);
}

// The first package marker with a capacity behind it (IsBlockCapacity) where the whole block, of
// that capacity, is either in the file or in the memory of a section of the PE image `pe`
// describes (when given). None when there is no such marker.
std::optional<BlockLocation> FindPackageBlock(const uint8_t* data, size_t size,
                                              const format::PeLayout* pe);

}  // namespace setup_pack
