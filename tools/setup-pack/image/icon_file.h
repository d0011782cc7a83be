// A Windows icon: the images of one icon at several sizes and colour depths, as an icon file
// (.ico) holds them and as a program's resources do. By offset in an icon file:
//
//   0   ICONDIR, 6 bytes: Reserved (0), Type (1; a cursor file has 2), Count (16 bits each)
//   6   an ICONDIRENTRY per image, 16 bytes: Width, Height (a byte each; 0 means 256),
//       ColorCount, Reserved (a byte each), Planes, BitCount (16 bits each), BytesInRes,
//       ImageOffset (32 bits each; the offset counts from the file's start)
//   then the images: each a PNG file (the large images, 256 by 256, usually are) or a bitmap
//       without its file header: a BITMAPINFOHEADER (40 bytes; its height counts the colour
//       pixels and the 1-bit mask below them), the colour table, the pixels, the mask.
//
// In a program's resources each image is a resource of its own (RT_ICON, 3) named by an id, and
// the icon is a group (RT_GROUP_ICON, 14) whose data is the ICONDIR followed, for each image, by
// a GRPICONDIRENTRY of 14 bytes: the ICONDIRENTRY's first 12 bytes, then the image's id (16 bits)
// in place of its offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/setup-pack/image/resource_directory.h"

namespace setup_pack {

struct IconImage {
  uint8_t width = 0;   // 0: 256
  uint8_t height = 0;  // 0: 256
  uint8_t color_count = 0;
  uint8_t reserved = 0;
  uint16_t planes = 0;
  uint16_t bit_count = 0;
  std::vector<uint8_t> bytes;  // a PNG file or a bitmap, as described above

  bool operator==(const IconImage& other) const;
};
using Icon = std::vector<IconImage>;

// The largest icon file taken: the largest images an icon holds (256 by 256) are stored as PNG
// files of some tens of KB; a larger file is refused before it is read.
constexpr size_t kMaxIconFileSize = size_t{1} << 20;

// The images of the icon file `data`. Throws ToolError saying what is wrong: not an icon file
// (a cursor, or not one at all), no images, cut short (the directory or an image runs past the
// end), images that share their bytes, an image that is neither a PNG file nor a bitmap.
Icon ReadIconFile(const uint8_t* data, size_t size);

// The icon file that holds `icon`: the directory, then the images in order.
std::vector<uint8_t> IconFileBytes(const Icon& icon);

// Whether an image is stored as a PNG file (else it is a bitmap).
bool IsPngImage(const IconImage& image);

// The program's icon is its first icon group: the one that Windows shows for the file, and the
// one the installer's window loads. ReplaceProgramIcon puts `icon` in its place (a program
// without one gets it as group 1): the group's data is replaced in every language it has, the
// images only it names are removed, and the new images take the lowest ids no other image has.
void ReplaceProgramIcon(std::vector<Resource>& resources, const Icon& icon);

// The program's icon, read back; none when there is no icon group. Throws ToolError when the
// group is no icon: damaged, naming an image more than once, or naming an image that is missing,
// of another size than the group says, or neither a PNG file nor a bitmap.
std::optional<Icon> ReadProgramIcon(const std::vector<Resource>& resources);

}  // namespace setup_pack
