#include "tools/setup-pack/image/block_location.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace setup_pack {
namespace {

// The block `whole` as the section holding it places it: its memory must hold the whole block,
// and the section's file data at least the head.
std::optional<BlockLocation> InSection(const format::PeLayout& pe, const uint8_t* data,
                                       const BlockLocation& whole, size_t file_size) {
  const size_t offset = whole.offset;
  const std::optional<size_t> index = pe.SectionHolding(offset);
  if (!index) return std::nullopt;
  const format::PeSection& section = pe.sections[*index];
  const uint64_t in_section = offset - section.raw_offset;
  if (in_section + whole.size() > section.memory_size()) return std::nullopt;
  const uint64_t stored_end = std::min<uint64_t>(section.raw_end(), file_size);
  if (stored_end < offset + format::kPackageHeadSize) return std::nullopt;
  BlockLocation block = whole;
  block.stored = static_cast<size_t>(std::min<uint64_t>(stored_end - offset, whole.size()));
  block.section = index;
  // Nothing but zeros after the block: the linker pads a section to its alignment.
  const size_t block_end = offset + whole.size();
  block.at_section_end =
      block_end >= stored_end ||
      std::all_of(data + block_end, data + stored_end, [](uint8_t byte) { return byte == 0; });
  return block;
}

}  // namespace

std::optional<BlockLocation> FindPackageBlock(const uint8_t* data, size_t size,
                                              const format::PeLayout* pe) {
  const std::boyer_moore_horspool_searcher marker(std::begin(format::kPackageMarker),
                                                  std::end(format::kPackageMarker));
  for (const uint8_t* from = data; from < data + size;) {
    const uint8_t* const at = std::search(from, data + size, marker);
    if (at == data + size) return std::nullopt;
    const auto offset = static_cast<size_t>(at - data);
    from = at + 1;
    if (size - offset < format::kPackageHeadSize || !IsBlockCapacity(format::StoredCapacity(at))) {
      continue;
    }
    BlockLocation whole;
    whole.offset = offset;
    whole.capacity = format::StoredCapacity(at);
    whole.stored = whole.size();
    if (pe) {
      if (const std::optional<BlockLocation> block = InSection(*pe, data, whole, size)) return block;
    }
    if (whole.size() <= size - offset) return whole;
  }
  return std::nullopt;
}

}  // namespace setup_pack
