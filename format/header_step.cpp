#include "format/header_step.h"

#include <limits>

namespace format {

HeaderStep ReadHeaderAt(ArchiveBytes& bytes, int64_t offset, EntryHeader& header) {
  uint8_t stored[kEntryHeaderSize] = {};
  HeaderStep step;
  step.delivered = bytes.ReadAt(offset, stored, kEntryHeaderSize);
  header = DecodeHeader(stored);
  step.counts = step.delivered == kEntryHeaderSize && header.size >= 0;
  if (!step.counts) return step;
  // Positions are 64-bit and a header's size at most 2^31 - 1: only a position no archive gives
  // could pass the largest one, and the walk then stays there.
  constexpr int64_t kLast = std::numeric_limits<int64_t>::max();
  step.data_start = offset > kLast - static_cast<int64_t>(kEntryHeaderSize)
                        ? kLast
                        : offset + static_cast<int64_t>(kEntryHeaderSize);
  step.next = step.data_start > kLast - header.size ? kLast : step.data_start + header.size;
  return step;
}

}  // namespace format
