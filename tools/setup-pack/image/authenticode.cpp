#include "tools/setup-pack/image/authenticode.h"

#include <string>

#include "tools/setup-pack/base/tool_error.h"

namespace setup_pack {

PeSignature ReadPeSignature(const format::PeLayout& layout, uint64_t file_size) {
  PeSignature signature;
  signature.checksum_offset = layout.checksum_offset;
  const std::optional<format::PeDirectoryEntry> entry =
      layout.Entry(format::PeDirectory::kSecurity);
  if (!entry) return signature;
  signature.security_entry_offset = entry->offset;
  signature.table_offset = entry->address;
  signature.table_size = entry->size;
  if (signature.present() && uint64_t{signature.table_offset} + signature.table_size > file_size) {
    throw ToolError("the image's certificate table (" + std::to_string(signature.table_size) +
                    " bytes at offset " + std::to_string(signature.table_offset) +
                    ") lies outside the file");
  }
  return signature;
}

std::optional<PeSignature> ReadPeSignature(const uint8_t* head, size_t head_size,
                                           uint64_t file_size) {
  const std::optional<format::PeLayout> layout = ReadPeLayout(head, head_size);
  if (!layout) return std::nullopt;
  return ReadPeSignature(*layout, file_size);
}

}  // namespace setup_pack
