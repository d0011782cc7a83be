// Naming an entry is the writer's half of the layout. It has a file of its own so that the
// installer, which only reads headers, links neither it nor the exception it throws.
#include "format/entry_header.h"

#include <cstring>
#include <stdexcept>

namespace format {
namespace {

alignas(1) constexpr auto kNameTooLong =
    JoinedText("Entry name longer than ", kMaxPathLengthText.text, " characters: \"");

}  // namespace

void SetEntryName(EntryHeader& header, const std::string& name) {
  if (name.size() > kMaxPathLength) {
    throw std::length_error(kNameTooLong.text + name + "\"");
  }
  std::memset(header.name, 0, sizeof header.name);
  header.name[0] = static_cast<uint8_t>(name.size());
  std::memcpy(header.name + 1, name.data(), name.size());
}

}  // namespace format
