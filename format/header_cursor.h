// The walk over a whole archive in memory, as setup-pack looks at a package: the headers' walk
// (format/header_step.h), which also tells a clean end (the archive used up exactly, or only zero
// bytes left, as in a package block's area) from a damaged one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/entry_header.h"
#include "format/header_step.h"

namespace format {

struct WalkedEntry {
  size_t index = 0;   // 0 for the first entry
  size_t offset = 0;  // of its header
  EntryHeader header{};
  std::string name;   // as stored (the walk compares prefixes on it); a caller may decode it
};

enum class WalkEnd {
  kClean,
  kCutHeader,      // fewer than 272 bytes left, not all zero
  kNegativeSize,   // a header with a negative size, and non-zero bytes left from it on
  kDataPastEnd,    // the last entry's data runs past the end
};

struct ArchiveWalk {
  std::vector<WalkedEntry> entries;  // with kDataPastEnd, the last one is the cut entry
  WalkEnd end = WalkEnd::kClean;
  size_t end_index = 0;   // index of the entry where the walk stopped
  size_t end_offset = 0;  // its header's offset
  int64_t end_value = 0;  // header bytes left (kCutHeader) or the size field read
  std::string end_name;   // the cut entry's name (kDataPastEnd)

  bool clean() const { return end == WalkEnd::kClean; }
  int64_t DataBytes() const;
};

// An archive held in memory.
class MemoryArchiveBytes final : public ArchiveBytes {
 public:
  MemoryArchiveBytes(const uint8_t* archive, size_t size) : archive_(archive), size_(size) {}
  size_t ReadAt(int64_t offset, uint8_t* bytes, size_t count) override;
  size_t size() const { return size_; }
  // True when every byte from `offset` to the end is zero.
  bool AllZeroFrom(size_t offset) const;

 private:
  const uint8_t* archive_;
  size_t size_;
};

// The walk over an archive in memory, handing each entry to `visit` in stored order. The result
// tells how the walk ended; its `entries` stays empty.
ArchiveWalk VisitArchive(const uint8_t* archive, size_t size,
                         const std::function<void(const WalkedEntry&)>& visit);

// The same walk, keeping every entry.
ArchiveWalk WalkArchive(const uint8_t* archive, size_t size);

}  // namespace format
