// The tool's side of a PE image's layout (format/pe_layout.h, where its headers are mapped): the
// layout read with the tool's error, and the image checksum, which placing a package in an image
// writes anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "format/pe_layout.h"

namespace setup_pack {

// The layout of a PE image from its first `head_size` bytes; none when the bytes are no PE
// image. Throws ToolError for a PE image whose headers lie beyond `head`.
std::optional<format::PeLayout> ReadPeLayout(const uint8_t* head, size_t head_size);

// The image checksum as the Windows loader and CheckSumMappedFile define it: the file's 16-bit
// little-endian words (a last odd byte padded with zero) summed with the carries folded back,
// the CheckSum field itself counted as zero, plus the file's length. Fed in pieces of any size.
class PeChecksum {
 public:
  explicit PeChecksum(size_t checksum_offset) : checksum_offset_(checksum_offset) {}
  void Add(const uint8_t* data, size_t size);
  uint32_t Finish() const;

 private:
  void AddByte(uint8_t byte);
  size_t checksum_offset_;
  uint64_t length_ = 0;
  uint64_t sum_ = 0;
  bool odd_ = false;       // a word's first byte has come, its second not yet
  uint32_t low_byte_ = 0;  // that first byte
};

}  // namespace setup_pack
