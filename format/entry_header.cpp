#include "format/entry_header.h"

#include <cstring>

#include "format/transform.h"

namespace format {

std::string EntryName(const EntryHeader& header) {
  return std::string(reinterpret_cast<const char*>(header.name + 1), header.name[0]);
}

EntryHeader DecodeHeader(const uint8_t (&stored)[kEntryHeaderSize]) {
  uint8_t bytes[kEntryHeaderSize];
  std::memcpy(bytes, stored, kEntryHeaderSize);
  TransformHeader(bytes);
  EntryHeader header;
  std::memcpy(&header, bytes, kEntryHeaderSize);
  return header;
}

}  // namespace format
