#include "format/header_cursor.h"

#include <algorithm>
#include <cstring>

namespace format {

size_t MemoryArchiveBytes::ReadAt(int64_t offset, uint8_t* bytes, size_t count) {
  if (offset < 0 || static_cast<uint64_t>(offset) >= size_) return 0;
  const size_t copied = std::min(count, size_ - static_cast<size_t>(offset));
  std::memcpy(bytes, archive_ + offset, copied);
  return copied;
}

bool MemoryArchiveBytes::AllZeroFrom(size_t offset) const {
  return std::all_of(archive_ + offset, archive_ + size_, [](uint8_t byte) { return byte == 0; });
}

ArchiveWalk VisitArchive(const uint8_t* archive, size_t size,
                         const std::function<void(const WalkedEntry&)>& visit) {
  MemoryArchiveBytes bytes(archive, size);
  ArchiveWalk walk;
  size_t offset = 0;
  for (size_t index = 0;; ++index) {
    walk.end_index = index;
    walk.end_offset = offset;
    if (offset >= size || bytes.AllZeroFrom(offset)) return walk;
    WalkedEntry entry;
    entry.index = index;
    entry.offset = offset;
    const HeaderStep step = ReadHeaderAt(bytes, static_cast<int64_t>(offset), entry.header);
    if (!step.counts) {
      if (step.delivered < kEntryHeaderSize) {
        walk.end = WalkEnd::kCutHeader;
        walk.end_value = static_cast<int64_t>(step.delivered);
      } else {
        walk.end = WalkEnd::kNegativeSize;
        walk.end_value = entry.header.size;
      }
      return walk;
    }
    entry.name = EntryName(entry.header);
    visit(entry);
    if (static_cast<uint64_t>(step.next) > size) {
      walk.end = WalkEnd::kDataPastEnd;
      walk.end_value = entry.header.size;
      walk.end_name = entry.name;
      return walk;
    }
    offset = static_cast<size_t>(step.next);
  }
}

ArchiveWalk WalkArchive(const uint8_t* archive, size_t size) {
  std::vector<WalkedEntry> entries;
  ArchiveWalk walk =
      VisitArchive(archive, size, [&entries](const WalkedEntry& entry) { entries.push_back(entry); });
  walk.entries = std::move(entries);
  return walk;
}

int64_t ArchiveWalk::DataBytes() const {
  int64_t total = 0;
  for (const WalkedEntry& entry : entries) total += entry.header.size;
  return total;
}

}  // namespace format
