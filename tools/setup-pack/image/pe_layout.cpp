#include "tools/setup-pack/image/pe_layout.h"

#include <algorithm>
#include <string>

#include "tools/setup-pack/base/tool_error.h"

namespace setup_pack {

std::optional<format::PeLayout> ReadPeLayout(const uint8_t* head, size_t head_size) {
  format::PeLayout layout;
  switch (format::ReadPeLayout(head, head_size, layout)) {
    case format::PeHeaders::kRead:
      return layout;
    case format::PeHeaders::kNoPeImage:
      return std::nullopt;
    case format::PeHeaders::kBeyondHead:
      break;
  }
  throw ToolError("the PE headers reach beyond the first " + std::to_string(head_size) +
                  " bytes of the image");
}

void PeChecksum::AddByte(uint8_t byte) {
  const uint64_t position = length_++;
  // The checksum field is summed as zeros.
  const uint32_t value =
      position >= checksum_offset_ && position < checksum_offset_ + 4 ? 0u : byte;
  if (!odd_) {
    low_byte_ = value;
    odd_ = true;
    return;
  }
  sum_ += low_byte_ | (value << 8);
  odd_ = false;
}

// Whole words away from the checksum field are summed in one loop; the carries are folded back
// once, in Finish, which gives the same sum as folding after every word.
void PeChecksum::Add(const uint8_t* data, size_t size) {
  size_t at = 0;
  while (at < size) {
    const uint64_t position = length_;
    size_t words = 0;
    if (!odd_) {
      size_t room = size - at;
      if (position < checksum_offset_) {
        room = static_cast<size_t>(std::min<uint64_t>(room, checksum_offset_ - position));
      } else if (position < checksum_offset_ + 4) {
        room = 0;
      }
      words = room / 2;
    }
    if (words == 0) {
      AddByte(data[at++]);
      continue;
    }
    const uint8_t* const bytes = data + at;
    uint64_t sum = 0;
    for (size_t word = 0; word < words; ++word) {
      sum += uint32_t{bytes[2 * word]} | uint32_t{bytes[2 * word + 1]} << 8;
    }
    sum_ += sum;
    at += 2 * words;
    length_ += 2 * words;
  }
}

uint32_t PeChecksum::Finish() const {
  uint64_t sum = sum_ + (odd_ ? low_byte_ : 0);
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum) + static_cast<uint32_t>(length_);
}

}  // namespace setup_pack
