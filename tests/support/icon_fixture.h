// Icon files made here for the tests: each image a square of one colour, so that a test knows
// which colour every size must show wherever Windows draws it. Bitmaps are stored as an icon
// editor stores them (a BITMAPINFOHEADER with twice the height, the pixels bottom-up, then the
// 1-bit mask, all opaque); PNG images as RGBA with stored (uncompressed) deflate blocks.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

struct IconImageSpec {
  int size = 0;         // width and height, 1 to 256
  uint32_t rgb = 0;     // 0xRRGGBB
  int bit_count = 32;   // bitmaps: 32 (BGRA) or 8 (one palette entry used)
  bool png = false;
};

// The vendor's icon of the tests: 16x16 red and 32x32 green (32-bit bitmaps), 48x48 blue (an
// 8-bit bitmap), 256x256 yellow (PNG).
std::vector<IconImageSpec> VendorIconImages();

// An icon file holding `images` in order, its images right after its directory.
std::vector<uint8_t> IconFileOf(const std::vector<IconImageSpec>& images);

// A PNG file of a `size` by `size` square of `rgb`, fully opaque.
std::vector<uint8_t> SolidPng(int size, uint32_t rgb);

}  // namespace testing_support
