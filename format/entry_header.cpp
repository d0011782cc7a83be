#include "format/entry_header.h"

#include <cstring>
#include <stdexcept>

#include "format/transform.h"

namespace format {
namespace {

alignas(1) constexpr auto kNameTooLong =
    JoinedText("Entry name longer than ", kMaxPathLengthText.text, " characters: \"");

}  // namespace

std::string EntryName(const EntryHeader& header) {
  return std::string(reinterpret_cast<const char*>(header.name + 1), header.name[0]);
}

void SetEntryName(EntryHeader& header, const std::string& name) {
  if (name.size() > kMaxPathLength) {
    throw std::length_error(kNameTooLong.text + name + "\"");
  }
  std::memset(header.name, 0, sizeof header.name);
  header.name[0] = static_cast<uint8_t>(name.size());
  std::memcpy(header.name + 1, name.data(), name.size());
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
