// A byte buffer that starts on a 4 KiB boundary, for reading files through. On some processors
// the copy that read() makes runs much slower when the buffer lies a few bytes past the page
// offset of the file data it receives (docs/performance.md), and a large heap block (a big
// std::vector) starts just past a page boundary: exactly that case for a read from the start of
// a file. A page-aligned buffer never is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace setup_pack {

class PageBuffer {
 public:
  static constexpr size_t kPageSize = 4096;

  explicit PageBuffer(size_t size)
      : pages_(new Page[(size + kPageSize - 1) / kPageSize]), size_(size) {}

  uint8_t* data() { return pages_[0].bytes; }
  size_t size() const { return size_; }

 private:
  struct alignas(kPageSize) Page {
    uint8_t bytes[kPageSize];
  };
  std::unique_ptr<Page[]> pages_;
  size_t size_;
};

}  // namespace setup_pack
