#include "tools/setup-pack/image/image_composer.h"

#include <algorithm>
#include <string>
#include <utility>

#include "format/little_endian.h"
#include "format/package_block.h"
#include "tools/setup-pack/base/tool_error.h"

namespace setup_pack {
namespace {

constexpr size_t kSectionVirtualSizeField = offsetof(format::PeSectionHeader, virtual_size);
constexpr size_t kSectionRawSizeField = offsetof(format::PeSectionHeader, raw_size);
constexpr size_t kSectionRawOffsetField = offsetof(format::PeSectionHeader, raw_offset);

std::vector<uint8_t> LittleEndian32(uint32_t value) {
  std::vector<uint8_t> bytes(4);
  format::WriteLittleEndian32(bytes.data(), value);
  return bytes;
}

uint64_t AlignUp(uint64_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

void RequirePowerOfTwo(uint32_t alignment, const char* what) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    throw ToolError(std::string("the template's ") + what + " " + std::to_string(alignment) +
                    " is no power of two");
  }
}

// How the template's bytes become the built image's: the template's bytes up to the block, the
// head and the archive, `zeros` zero bytes, then the template's bytes from `tail_from` to
// `tail_end`, which lie `shift` bytes further on in the built image, then (when given) the new
// resources and `resource_padding` zeros. `fields` are the header fields that change, but for
// SizeOfInitializedData, which changes by `initialized_change`.
struct Layout {
  size_t tail_from = 0;
  size_t tail_end = 0;
  size_t zeros = 0;
  int64_t shift = 0;
  size_t resource_padding = 0;
  int64_t initialized_change = 0;
  std::vector<Overlay> fields;
};

// The whole block in the file, as the template has it.
Layout WholeBlock(const ImageTemplate& image, size_t archive_size) {
  if (image.block.stored != image.block.size()) {
    throw ToolError(
        "the template's package block is not stored whole and does not end its section, so the "
        "archive area cannot be stored in part");
  }
  Layout layout;
  layout.tail_from = image.block.offset + image.block.size();
  layout.tail_end = image.end;
  layout.zeros = image.block.capacity - archive_size;
  return layout;
}

// The block's section stores the block up to the archive's end, rounded up to the file
// alignment; the data of the sections after it moves by the difference.
Layout CompactBlock(const ImageTemplate& image, size_t archive_size) {
  const format::PeLayout& pe = *image.pe;
  const format::PeSection& section = pe.sections[*image.block.section];
  const uint32_t alignment = pe.file_alignment;
  RequirePowerOfTwo(alignment, "file alignment");
  const uint64_t written_end = image.block.offset + format::kPackageHeadSize + archive_size;
  const uint64_t raw_size =
      (written_end - section.raw_offset + alignment - 1) / alignment * alignment;
  const uint64_t old_end = section.raw_end();
  if (old_end > image.end) {
    throw ToolError("the template is cut short: its section data ends at byte " +
                    std::to_string(old_end) + ", the file at byte " + std::to_string(image.end));
  }
  Layout layout;
  layout.tail_from = static_cast<size_t>(old_end);
  layout.tail_end = image.end;
  layout.zeros = static_cast<size_t>(section.raw_offset + raw_size - written_end);
  layout.shift = static_cast<int64_t>(raw_size) - static_cast<int64_t>(section.raw_size);
  const auto moved = [&layout](uint32_t offset) {
    return LittleEndian32(static_cast<uint32_t>(offset + layout.shift));
  };
  layout.fields.push_back({section.header_offset + kSectionRawSizeField,
                           LittleEndian32(static_cast<uint32_t>(raw_size))});
  for (const format::PeSection& other : pe.sections) {
    if (&other == &section || other.raw_size == 0 || other.raw_end() <= section.raw_offset) {
      continue;
    }
    if (other.raw_offset < old_end) {
      throw ToolError("the template's sections share file data with its package block's section");
    }
    layout.fields.push_back(
        {other.header_offset + kSectionRawOffsetField, moved(other.raw_offset)});
  }
  if (layout.shift == 0) return layout;
  const std::optional<format::PeDirectoryEntry> debug = pe.Entry(format::PeDirectory::kDebug);
  if (debug && debug->size != 0) {
    throw ToolError("the template carries debugging information, whose file offsets would "
                    "move; build it stripped");
  }
  if ((section.characteristics & format::kSectionInitializedData) != 0) {
    layout.initialized_change += layout.shift;
  }
  if (pe.symbol_table != 0 && pe.symbol_table >= old_end) {
    layout.fields.push_back({pe.symbol_table_offset, moved(pe.symbol_table)});
  }
  return layout;
}

// The new resources take the place of the resource section's data, which ends the file: the
// section's sizes, the image's size and the resource entry follow them. The section keeps its
// address, and its file data moves only as the sections before it do.
void ReplaceResources(const ImageTemplate& image, Layout& layout) {
  const format::PeLayout& pe = *image.pe;
  const NewResources& resources = *image.resources;
  const format::PeSection& section = pe.sections[resources.section];
  RequirePowerOfTwo(pe.file_alignment, "file alignment");
  RequirePowerOfTwo(pe.section_alignment, "section alignment");
  const std::optional<format::PeDirectoryEntry> resource_entry =
      pe.Entry(format::PeDirectory::kResource);
  if (!resource_entry || section.raw_offset < layout.tail_from ||
      section.raw_end() > image.end) {
    throw ToolError("the template's resource section does not lie after its package block");
  }
  if (section.raw_end() != image.end) {
    throw ToolError("the template holds " + std::to_string(image.end - section.raw_end()) +
                    " bytes after its last section, which its new resources would cover");
  }
  const uint64_t size = resources.bytes.size();
  const uint64_t raw_size = AlignUp(size, pe.file_alignment);
  const uint64_t image_size = AlignUp(section.virtual_address + size, pe.section_alignment);
  if (image_size > 0xFFFFFFFFu) throw ToolError("the new resources make the image too large");
  layout.tail_end = section.raw_offset;
  layout.resource_padding = static_cast<size_t>(raw_size - size);
  const auto field = [&layout](size_t offset, uint64_t value) {
    layout.fields.push_back({offset, LittleEndian32(static_cast<uint32_t>(value))});
  };
  field(section.header_offset + kSectionVirtualSizeField, size);
  field(section.header_offset + kSectionRawSizeField, raw_size);
  field(pe.image_size_offset, image_size);
  field(resource_entry->offset + 4, size);
  if ((section.characteristics & format::kSectionInitializedData) != 0) {
    layout.initialized_change += static_cast<int64_t>(raw_size) - section.raw_size;
  }
}

// Hands pieces of the built image to a sink in order, putting the overlays (at offsets of the
// built image) over whatever bytes fall on them.
class OverlaidWriter {
 public:
  OverlaidWriter(const ByteSink& sink, const std::vector<Overlay>& overlays)
      : sink_(sink), overlays_(overlays) {}

  void Write(const uint8_t* data, size_t size) {
    const size_t begin = position_;
    const size_t end = position_ + size;
    position_ = end;
    const uint8_t* bytes = data;
    for (const Overlay& overlay : overlays_) {
      const size_t overlay_end = overlay.offset + overlay.bytes.size();
      if (end <= overlay.offset || begin >= overlay_end) continue;
      if (bytes == data) {
        patched_.assign(data, data + size);
        bytes = patched_.data();
      }
      for (size_t at = std::max(begin, overlay.offset); at < std::min(end, overlay_end); ++at) {
        patched_[at - begin] = overlay.bytes[at - overlay.offset];
      }
    }
    sink_(bytes, size);
  }

  void WriteZeros(size_t size) {
    static const uint8_t kZeros[64 << 10] = {};
    for (size_t left = size; left > 0;) {
      const size_t piece = std::min(left, sizeof kZeros);
      Write(kZeros, piece);
      left -= piece;
    }
  }

 private:
  const ByteSink& sink_;
  const std::vector<Overlay>& overlays_;
  size_t position_ = 0;
  std::vector<uint8_t> patched_;
};

}  // namespace

void ComposeInstaller(const ImageTemplate& image, std::vector<Overlay> overlays,
                      const uint8_t* head, const uint8_t* archive, size_t archive_size,
                      const ByteSink& sink) {
  if (archive_size > image.block.capacity) {
    throw ToolError("the archive is " + std::to_string(archive_size) +
                    " bytes; the package block holds at most " +
                    std::to_string(image.block.capacity));
  }
  Layout layout = image.pe && image.block.at_section_end ? CompactBlock(image, archive_size)
                                                         : WholeBlock(image, archive_size);
  if (image.pe && image.resources) ReplaceResources(image, layout);
  if (layout.initialized_change != 0) {
    const uint32_t initialized =
        format::ReadLittleEndian32(image.bytes + image.pe->initialized_data_offset);
    layout.fields.push_back(
        {image.pe->initialized_data_offset,
         LittleEndian32(static_cast<uint32_t>(initialized + layout.initialized_change))});
  }
  // Overlays after the block move with the bytes they lie on; none may fall on resources that
  // are replaced.
  for (Overlay& overlay : overlays) {
    if (overlay.offset >= layout.tail_end && image.resources) {
      throw ToolError("a field to be set lies in the resource section, which is replaced");
    }
    if (overlay.offset >= layout.tail_from) {
      overlay.offset = static_cast<size_t>(static_cast<int64_t>(overlay.offset) + layout.shift);
    }
  }
  overlays.insert(overlays.end(), layout.fields.begin(), layout.fields.end());
  const auto write = [&](const ByteSink& to, const std::vector<Overlay>& with) {
    OverlaidWriter out(to, with);
    out.Write(image.bytes, image.block.offset);
    out.Write(head, format::kPackageHeadSize);
    out.Write(archive, archive_size);
    out.WriteZeros(layout.zeros);
    if (layout.tail_end > layout.tail_from) {
      out.Write(image.bytes + layout.tail_from, layout.tail_end - layout.tail_from);
    }
    if (image.resources) {
      out.Write(image.resources->bytes.data(), image.resources->bytes.size());
      out.WriteZeros(layout.resource_padding);
    }
  };
  if (image.pe) {
    PeChecksum checksum(image.pe->checksum_offset);
    write([&checksum](const uint8_t* data, size_t size) { checksum.Add(data, size); }, overlays);
    overlays.push_back({image.pe->checksum_offset, LittleEndian32(checksum.Finish())});
  }
  write(sink, overlays);
}

}  // namespace setup_pack
