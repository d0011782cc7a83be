#include "tests/support/icon_fixture.h"

#include <algorithm>
#include <string>

#include "format/package_check.h"

namespace testing_support {
namespace {

void Put16(std::vector<uint8_t>& bytes, uint32_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& bytes, uint32_t value) {
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}

void PutBigEndian32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

uint8_t Red(uint32_t rgb) { return static_cast<uint8_t>(rgb >> 16); }
uint8_t Green(uint32_t rgb) { return static_cast<uint8_t>(rgb >> 8); }
uint8_t Blue(uint32_t rgb) { return static_cast<uint8_t>(rgb); }

// The image as an icon resource holds it: header, palette, pixels bottom-up (rows padded to
// 32 bits), then the AND mask (zeros: every pixel opaque).
std::vector<uint8_t> SolidBitmap(const IconImageSpec& spec) {
  const uint32_t size = static_cast<uint32_t>(spec.size);
  const uint32_t row = (size * static_cast<uint32_t>(spec.bit_count) + 31) / 32 * 4;
  const uint32_t mask_row = (size + 31) / 32 * 4;
  const uint32_t palette = spec.bit_count == 8 ? 256 : 0;
  std::vector<uint8_t> bytes;
  Put32(bytes, 40);
  Put32(bytes, size);
  Put32(bytes, 2 * size);  // the colour pixels and the mask
  Put16(bytes, 1);
  Put16(bytes, static_cast<uint32_t>(spec.bit_count));
  Put32(bytes, 0);  // BI_RGB
  Put32(bytes, (row + mask_row) * size);
  Put32(bytes, 0);
  Put32(bytes, 0);
  Put32(bytes, palette);
  Put32(bytes, 0);
  for (uint32_t entry = 0; entry < palette; ++entry) {
    const uint32_t colour = entry == 0 ? spec.rgb : 0;
    bytes.insert(bytes.end(), {Blue(colour), Green(colour), Red(colour), 0});
  }
  for (uint32_t y = 0; y < size; ++y) {
    std::vector<uint8_t> line;
    for (uint32_t x = 0; x < size; ++x) {
      if (spec.bit_count == 8) {
        line.push_back(0);
      } else {
        line.insert(line.end(), {Blue(spec.rgb), Green(spec.rgb), Red(spec.rgb), 0xFF});
      }
    }
    line.resize(row, 0);
    bytes.insert(bytes.end(), line.begin(), line.end());
  }
  bytes.resize(bytes.size() + static_cast<size_t>(mask_row) * size, 0);
  return bytes;
}

void PngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian32(png, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  png.insert(png.end(), typed.begin(), typed.end());
  PutBigEndian32(png, format::Crc32(typed.data(), typed.size()));
}

// A zlib stream of stored blocks (no compression), with its Adler-32.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> stream = {0x78, 0x01};
  size_t at = 0;
  do {
    const size_t piece = std::min<size_t>(raw.size() - at, 65535);
    const bool last = at + piece == raw.size();
    stream.push_back(last ? 1 : 0);
    Put16(stream, static_cast<uint32_t>(piece));
    Put16(stream, static_cast<uint32_t>(~piece & 0xFFFF));
    stream.insert(stream.end(), raw.begin() + static_cast<ptrdiff_t>(at),
                  raw.begin() + static_cast<ptrdiff_t>(at + piece));
    at += piece;
  } while (at < raw.size());
  uint32_t a = 1;
  uint32_t b = 0;
  for (const uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian32(stream, b << 16 | a);
  return stream;
}

}  // namespace

std::vector<IconImageSpec> VendorIconImages() {
  return {{16, 0xFF0000, 32, false},
          {32, 0x00FF00, 32, false},
          {48, 0x0000FF, 8, false},
          {256, 0xFFFF00, 32, true}};
}

std::vector<uint8_t> SolidPng(int size, uint32_t rgb) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBigEndian32(header, static_cast<uint32_t>(size));
  PutBigEndian32(header, static_cast<uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits a channel, RGBA, no interlace
  PngChunk(png, "IHDR", header);
  std::vector<uint8_t> raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < size; ++x) raw.insert(raw.end(), {Red(rgb), Green(rgb), Blue(rgb), 0xFF});
  }
  PngChunk(png, "IDAT", StoredZlib(raw));
  PngChunk(png, "IEND", {});
  return png;
}

std::vector<uint8_t> IconFileOf(const std::vector<IconImageSpec>& images) {
  std::vector<std::vector<uint8_t>> data;
  for (const IconImageSpec& spec : images) {
    data.push_back(spec.png ? SolidPng(spec.size, spec.rgb) : SolidBitmap(spec));
  }
  std::vector<uint8_t> file;
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, static_cast<uint32_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t index = 0; index < images.size(); ++index) {
    const IconImageSpec& spec = images[index];
    const uint8_t side = static_cast<uint8_t>(spec.size == 256 ? 0 : spec.size);
    file.insert(file.end(), {side, side, 0, 0});
    Put16(file, 1);
    Put16(file, static_cast<uint32_t>(spec.bit_count));
    Put32(file, static_cast<uint32_t>(data[index].size()));
    Put32(file, offset);
    offset += static_cast<uint32_t>(data[index].size());
  }
  for (const std::vector<uint8_t>& image : data) file.insert(file.end(), image.begin(), image.end());
  return file;
}

}  // namespace testing_support
