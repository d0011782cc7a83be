// The walk over an archive's headers, one rule for every walk: the installer's reader, which
// walks lazily from its read position, and setup-pack's looks at a whole package
// (format/header_cursor.h). The header at a position is read and unscrambled; it counts when it
// could be read whole (272 bytes) and its size is not negative, and the next header lies right
// after its `size` data bytes. A walk ends at the first header that does not count.
//
// A file of its own: the installer links it, and not the tool's walk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/entry_header.h"

namespace format {

// Where a walk reads the archive's bytes. Never deleted through this interface.
class ArchiveBytes {
 public:
  // Copies up to `count` bytes from `offset` on into `bytes`; returns how many there were.
  virtual size_t ReadAt(int64_t offset, uint8_t* bytes, size_t count) = 0;

 protected:
  ArchiveBytes() = default;
  ArchiveBytes(const ArchiveBytes&) = default;
  ArchiveBytes& operator=(const ArchiveBytes&) = default;
  ~ArchiveBytes() = default;
};

// One step of the walk: the header at `offset`, unscrambled into `header`.
struct HeaderStep {
  bool counts = false;     // read whole, and its size is not negative
  size_t delivered = 0;    // how many of its 272 bytes there were
  int64_t data_start = 0;  // where its data begins
  int64_t next = 0;        // where the next header lies (when it counts); never overflows
};
HeaderStep ReadHeaderAt(ArchiveBytes& bytes, int64_t offset, EntryHeader& header);

}  // namespace format
